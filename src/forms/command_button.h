#pragma once
// A command button: a caption in which "&" marks the access key ("&&" is a plain "&"),
// drawn as a box when it is three rows high and as one bracketed line otherwise.

#include "forms/control.h"

namespace forms {

// The button colour: captions of buttons without a foreground of their own.
inline constexpr unsigned char kButtonForeground = 0;
inline constexpr unsigned char kAccessKeyForeground = 15;

class CommandButton : public Control {
 public:
  CommandButton(Form& form, const ControlDescription& description);

  dos::Text text() const override { return caption_; }
  void set_text(const dos::Text& text) override;
  unsigned char access_key() const override { return access_key_; }
  void draw(Canvas& canvas, bool focused) const override;

 private:
  dos::Text caption_;
  std::string shown_;      // the caption without its "&" marks
  int access_index_ = -1;  // the position in shown_ of the access key
  unsigned char access_key_ = 0;
};

}  // namespace forms
