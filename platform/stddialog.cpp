/*
 * Runs a standard dialog modally, or lets a queued test step answer it instead; the result is
 * preset to Rejected, so a step that never accepts counts as cancelled.
 */
#include "platform/stddialog.h"

#include <QDialog>

#include "platform/testhooks.h"

bool RunStdDialog(QDialog& Dialog) {
  if (TestHooks::TDialogStep step = TestHooks::TakeDialogStep()) {
    Dialog.setResult(QDialog::Rejected);
    step(&Dialog);
    return Dialog.result() == QDialog::Accepted;
  }
  if (TestHooks::ModalScripted()) return false;
  return Dialog.exec() == QDialog::Accepted;
}
