// The definitions' window placement, built into the library that has
// windows (lumerak): it moves a form on the screen.
#include "core/hylkdefs.h"
#include "platform/forms.h"

void LKCenterWindow(TCustomForm* window) {
  if (window == nullptr) return;
  if (LKDefDialogCenter) {
    LKDefDialogCenter(window->GetPeer());
    return;
  }
  const Integer w = window->GetWidth(), h = window->GetHeight();
  window->SetBounds((Screen->GetWidth() - w) / 2, (Screen->GetHeight() - h) / 3, w, h);
}
