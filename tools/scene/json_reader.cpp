#include "tools/scene/json_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <streambuf>

#include "tools/scene/input_error.h"

namespace footprint::tools {

using nlohmann::json;

namespace {

// Up to `limit` characters of `value` in JSON notation, built piece by piece so that a huge or
// deep value costs no more than the characters shown.
void AppendPreview(const json& value, size_t limit, std::string& out) {
  if (out.size() >= limit) return;
  switch (value.type()) {
    case json::value_t::object:
    case json::value_t::array: {
      const bool object = value.is_object();
      out += object ? '{' : '[';
      bool first = true;
      for (auto it = value.begin(); it != value.end() && out.size() < limit; ++it) {
        if (!first) out += ',';
        first = false;
        if (object) out += json(it.key().substr(0, limit)).dump() + ':';
        AppendPreview(*it, limit, out);
      }
      out += object ? '}' : ']';
      break;
    }
    case json::value_t::string:
      out += json(value.get_ref<const std::string&>().substr(0, limit)).dump();
      break;
    default:
      out += value.dump();
  }
}

// Cuts `text` at `at` or just before it, never inside a UTF-8 sequence.
size_t CharacterBoundary(std::string_view text, size_t at) {
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

std::string ShortenTo(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(text.substr(0, CharacterBoundary(text, limit - 3))) + "... (" +
         std::to_string(text.size()) + " characters)";
}

// Builds the document like the parser's own DOM builder, with the checks described in the
// header. Each open object or array is a frame; a frame knows where its next child goes (the
// last key read, or the next index), which is what error messages point at.
class Builder : public nlohmann::json_sax<json> {
 public:
  Builder(const std::string& file, const JsonReadOptions& options)
      : file_(file), options_(options) {}

  json Take() { return std::move(root_); }

  bool null() override { return Scalar(json(nullptr)); }
  bool boolean(bool v) override { return Scalar(json(v)); }
  bool number_integer(number_integer_t v) override { return Scalar(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Scalar(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Scalar(json(v)); }
  bool string(string_t& v) override { return Scalar(json(std::move(v))); }
  bool binary(binary_t&) override { return Fail(Pointer(), "binary values are not JSON text"); }

  bool start_object(std::size_t) override { return Open(json::object()); }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& key) override {
    Frame& frame = stack_.back();
    const auto it = frame.value->find(key);
    if (it != frame.value->end()) {
      // Reported once the second value has been read, so that the message can show both.
      duplicateDepth_ = stack_.size();
      duplicateFirst_ = Describe(*it);
    }
    frame.key = std::move(key);
    return true;
  }

  bool parse_error(std::size_t, const std::string& token,
                   const nlohmann::detail::exception& error) override {
    if (error.id == 406) {
      return Fail(Pointer(), "the number " + Shorten(token) +
                                 " is too large for any type; expected a finite number");
    }
    // "[json.exception.parse_error.101] parse error at line 3, column 7: syntax error while
    // parsing value - invalid literal; last read: '...'": keep what follows the bracket, with
    // the quoted input shortened.
    std::string what = error.what();
    const size_t start = what.find("] ");
    if (start != std::string::npos) what = what.substr(start + 2);
    const std::string lastRead = "last read: '";
    const size_t quote = what.find(lastRead);
    if (quote != std::string::npos) {
      const size_t from = quote + lastRead.size();
      std::string_view read(what);
      read = read.substr(from, read.size() - from - (what.back() == '\'' ? 1 : 0));
      what = what.substr(0, from) + Shorten(read) + "'";
    }
    return Fail(stack_.empty() ? "" : Pointer(), "not valid JSON: " + ShortenTo(what, 300));
  }

 private:
  struct Frame {
    json* value = nullptr;
    std::string key;   // objects: the key of the child being read
    size_t index = 0;  // arrays: the index of the child being read
    bool streamed = false;
    std::string name;  // streamed arrays: their key in the top-level object
  };

  [[noreturn]] bool Fail(const std::string& pointer, const std::string& problem) const {
    throw InputError(file_, pointer.empty() ? "/" : pointer, problem);
  }

  // The pointer of the child being read in the innermost open container.
  std::string Pointer() const {
    std::string pointer;
    for (const Frame& f : stack_) {
      pointer += '/';
      pointer += f.value->is_object() ? PointerToken(f.key) : std::to_string(f.index);
    }
    return pointer;
  }

  // Where a new child of the innermost container goes.
  json* Slot(json&& value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& parent = stack_.back();
    if (parent.value->is_array()) {
      parent.value->push_back(std::move(value));
      return &parent.value->back();
    }
    json& slot = (*parent.value)[parent.key];
    slot = std::move(value);
    return &slot;
  }

  bool Scalar(json&& value) {
    Slot(std::move(value));
    return Completed();
  }

  bool Open(json&& container) {
    if (stack_.size() >= static_cast<size_t>(kMaxJsonDepth)) {
      Fail(Pointer(), "values nested more than " + std::to_string(kMaxJsonDepth) +
                          " levels deep; expected a flatter document");
    }
    Frame frame;
    frame.value = Slot(std::move(container));
    // An array under a streamed key of the top-level object; not when that key is a duplicate,
    // which is reported when the array is complete.
    if (stack_.size() == 1 && frame.value->is_array() && duplicateDepth_ == 0 &&
        root_.is_object()) {
      const std::string& key = stack_.back().key;
      frame.streamed = std::find(options_.streamedArrays.begin(), options_.streamedArrays.end(),
                                 key) != options_.streamedArrays.end();
      frame.name = key;
    }
    stack_.push_back(std::move(frame));
    return true;
  }

  bool Close() {
    stack_.pop_back();
    return Completed();
  }

  // A child of the innermost container (or the root) is complete.
  bool Completed() {
    if (stack_.empty()) return true;
    Frame& parent = stack_.back();
    if (duplicateDepth_ == stack_.size()) {
      const std::string& key = parent.key;
      Fail(Pointer(), "the key " + json(ShortenTo(key, kMaxQuoted)).dump() +
                          " appears twice in one object, first with " + duplicateFirst_ +
                          " and then with " + Describe((*parent.value)[key]) +
                          "; expected each key once");
    }
    if (parent.value->is_array()) {
      if (parent.streamed && options_.onElement) {
        json element = std::move(parent.value->back());
        parent.value->erase(parent.value->size() - 1);
        options_.onElement(parent.name, Pointer(), std::move(element));
      }
      ++parent.index;
    }
    return true;
  }

  const std::string& file_;
  const JsonReadOptions& options_;
  json root_;
  std::vector<Frame> stack_;
  size_t duplicateDepth_ = 0;  // the depth of the object holding a repeated key, 0 for none
  std::string duplicateFirst_;
};

// A file descriptor as a stream for the parser, read in large blocks. It refuses a NUL byte
// (which the parser would take for the end of the text) and reports the bytes read so far.
class DescriptorSource : public std::streambuf {
 public:
  DescriptorSource(int fd, const std::string& file, uint64_t size,
                   const std::function<void(uint64_t, uint64_t)>& onProgress)
      : fd_(fd), file_(file), size_(size), onProgress_(onProgress), buffer_(1 << 20) {}

 protected:
  int_type underflow() override {
    ssize_t n;
    do {
      n = read(fd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw InputError(file_, "", std::string("cannot read: ") + std::strerror(errno));
    if (n == 0) return traits_type::eof();
    if (const void* nul = std::memchr(buffer_.data(), 0, static_cast<size_t>(n))) {
      const uint64_t at =
          offset_ + static_cast<uint64_t>(static_cast<const char*>(nul) - buffer_.data());
      throw InputError(file_, "",
                       "a NUL byte at byte " + std::to_string(at) + "; expected JSON text");
    }
    offset_ += static_cast<uint64_t>(n);
    if (onProgress_) onProgress_(offset_, size_);
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(buffer_[0]);
  }

 private:
  int fd_;
  const std::string& file_;
  uint64_t size_;
  const std::function<void(uint64_t, uint64_t)>& onProgress_;
  std::vector<char> buffer_;
  uint64_t offset_ = 0;
};

template <typename Input>
json Parse(Input&& input, const std::string& file, const JsonReadOptions& options) {
  Builder builder(file, options);
  json::sax_parse(std::forward<Input>(input), &builder);
  return builder.Take();
}

}  // namespace

std::string Shorten(std::string_view text) {
  return ShortenTo(text, kMaxQuoted);
}

std::string Describe(const json& value) {
  std::string preview;
  AppendPreview(value, kMaxQuoted + 1, preview);
  if (preview.size() > kMaxQuoted) {
    preview = preview.substr(0, CharacterBoundary(preview, kMaxQuoted - 3)) + "...";
  }
  return std::string(value.type_name()) + " " + preview;
}

std::string PointerToken(std::string_view key) {
  const bool cut = key.size() > kMaxQuoted;
  std::string token;
  for (char c : cut ? key.substr(0, CharacterBoundary(key, kMaxQuoted - 3)) : key) {
    if (c == '~') {
      token += "~0";
    } else if (c == '/') {
      token += "~1";
    } else {
      token += c;
    }
  }
  if (cut) token += "... (" + std::to_string(key.size()) + " characters)";
  return token;
}

json ReadJson(std::istream& input, const std::string& file, const JsonReadOptions& options) {
  return Parse(input, file, options);
}

json ReadJson(std::string_view text, const std::string& file, const JsonReadOptions& options) {
  if (const void* nul = std::memchr(text.data(), 0, text.size())) {
    const size_t at = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
    throw InputError(file, "", "a NUL byte at byte " + std::to_string(at) + "; expected JSON text");
  }
  return Parse(text, file, options);
}

json ReadJsonFile(const std::string& path, const std::string& file, const JsonReadOptions& options,
                  const std::function<void(uint64_t, uint64_t)>& onProgress) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw InputError(file, "", std::string("cannot open: ") + std::strerror(errno));
  struct stat status {};
  const bool isFolder = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
  const uint64_t size = S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
  struct Closer {
    int fd;
    bool close;
    ~Closer() {
      if (close) ::close(fd);
    }
  } closer{fd, !standardInput};
  if (isFolder) throw InputError(file, "", "is a folder; expected a JSON file");
  DescriptorSource source(fd, file, size, onProgress);
  std::istream stream(&source);
  return Parse(stream, file, options);
}

}  // namespace footprint::tools
