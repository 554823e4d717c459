#pragma once

#include "common/screen.h"

class QLabel;

// Stands in for a module screen that has not been built yet, with its real title bar
// and side menu, so that every way of navigating already works.
class ModulePlaceholder : public Screen {
    Q_OBJECT
public:
    ModulePlaceholder(const char* titleKey, bool hasDrawer, QWidget* parent = nullptr);

protected:
    void retranslate() override;

private:
    QLabel* m_note;
};
