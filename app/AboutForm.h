#pragma once

// The credits window opened from "About": a fixed picture with the credits
// written over it.

#include <QWidget>

class QLabel;

namespace Ui {
class aboutForm {
public:
    QLabel *label;
    QLabel *label_2;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
};
} // namespace Ui

class AboutForm : public QWidget {
    Q_OBJECT
public:
    explicit AboutForm(QWidget *parent = nullptr);
    ~AboutForm() override;

    Ui::aboutForm *form() const { return ui; }

private:
    Ui::aboutForm *ui;
};
