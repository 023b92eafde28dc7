#pragma once
// Small makers for the wizard pages' children: each named child gets its
// objectName, and each control an accessible name (a button its caption, a
// box or list its label's text).

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

namespace wizards {

inline QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    if (name) label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// A label in red, empty at start: where a page tells why it refuses to go on.
inline QLabel* MakeErrorLabel(QWidget* parent, const char* name) {
    QLabel* label = MakeLabel(parent, name, QString());
    label->setStyleSheet("color: red;");
    return label;
}

inline QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    if (name) button->setObjectName(name);
    button->setAccessibleName(caption.trimmed());
    button->setAutoDefault(false);
    return button;
}

inline QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption) {
    auto* check = new QCheckBox(caption, parent);
    check->setObjectName(name);
    check->setAccessibleName(caption);
    return check;
}

inline QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& label) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(label);
    return edit;
}

inline QListWidget* MakeList(QWidget* parent, const char* name, const QString& label) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setAccessibleName(label);
    return list;
}

// An option group: the buttons are named `<name>_<index>` and the group
// carries `name`; the group's id of a button is its index.
inline QRadioButton* AddOption(QButtonGroup* group, QWidget* parent, const QString& caption) {
    auto* option = new QRadioButton(caption, parent);
    const int index = static_cast<int>(group->buttons().size());
    option->setObjectName(group->objectName() + "_" + QString::number(index));
    option->setAccessibleName(caption);
    group->addButton(option, index);
    return option;
}

}  // namespace wizards
