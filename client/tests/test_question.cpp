#include <QtTest>
#include "test_env.h"
class TestQuestion : public QObject { Q_OBJECT };
SORVANE_TEST_MAIN(TestQuestion)
#include "test_question.moc"
