#pragma once
// A label: one line of text, left, right or centred in its cells. It never takes the focus.

#include "forms/control.h"

namespace forms {

class Label : public Control {
 public:
  Label(Form& form, const ControlDescription& description);

  dos::Text text() const override { return caption_; }
  void set_text(const dos::Text& text) override { caption_ = text; }
  bool takes_focus() const override { return false; }
  void draw(Canvas& canvas, bool focused) const override;

 private:
  dos::Text caption_;
};

}  // namespace forms
