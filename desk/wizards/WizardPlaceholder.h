#pragma once
// A window that is not built yet: a short note and a close button, so that
// the commands that open it can be wired and tested meanwhile.

#include <QDialog>

class QString;

void FillPlaceholder(QDialog& dialog, const QString& caption);
