#pragma once

// The four-step progress bar shown while a load command reads its files.

#include <QWidget>

class QProgressBar;
class QVBoxLayout;

namespace Ui {
class progressForm {
public:
    QVBoxLayout *verticalLayout;
    QProgressBar *progressBar;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
};
} // namespace Ui

class ProgressForm : public QWidget {
    Q_OBJECT
public:
    explicit ProgressForm(QWidget *parent = nullptr);
    ~ProgressForm() override;

    // At the last value the full bar stays visible for 150 ms. Pending events
    // are then processed once, so the bar repaints while the load goes on in
    // the same thread (and queued reports of the simulation are delivered).
    void setProgress(int value);

    Ui::progressForm *form() const { return ui; }

private:
    Ui::progressForm *ui;
};
