// A buffer in front of the new text's destination, so that the replacer
// hands it spans of any size and the destination sees large blocks.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace engine {

class TextSink {
 public:
  explicit TextSink(std::size_t capacity)
      : buffer_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}
  virtual ~TextSink() = default;
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  void Append(const char* data, std::size_t size) {
    if (size > capacity_ - used_) {
      Flush();
      if (size >= capacity_) {
        Deliver(data, size);
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
  }
  void Append(std::string_view text) { Append(text.data(), text.size()); }
  void Flush() {
    if (used_ > 0) Deliver(buffer_.get(), used_);
    used_ = 0;
  }

 protected:
  virtual void Deliver(const char* data, std::size_t size) = 0;

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

}  // namespace engine
