#include "common/list_section.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/data_table.h"
#include "common/theme.h"
#include "common/wave_spinner.h"

ListSection addListSection(QVBoxLayout* column, const QString& tableName) {
    column->addSpacing(12);
    ListSection section{theme::heading(QString(), 16), new WaveSpinner(30), new DataTable};
    column->addWidget(section.heading);
    column->addWidget(theme::divider(theme::red));
    column->addWidget(section.spinner, 0, Qt::AlignHCenter);
    section.table->setObjectName(tableName);
    column->addWidget(section.table);
    return section;
}
