#pragma once
// A small entry box that sits inside a caption's blank run, as in
// "分割成                页": the caption stays the full text, and the box
// follows the caption wherever the layout puts it.

class QString;
class QWidget;

// `box` and `host` share a parent; `before` is the caption text left of the
// blank run. The box is kept over the run on every move and resize of the
// host.
void KeepInCaption(QWidget* host, QWidget* box, const QString& before);
