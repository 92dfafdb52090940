// The one way the command reports bad input: which file, where in it (a JSON pointer such as
// /lights/3/range, empty for the file as a whole) and what was expected there.
#pragma once

#include <stdexcept>
#include <string>

namespace footprint::tools {

class InputError : public std::runtime_error {
 public:
  InputError(std::string file, std::string pointer, std::string problem)
      : std::runtime_error(Compose(file, pointer, problem)),
        file_(std::move(file)),
        pointer_(std::move(pointer)),
        problem_(std::move(problem)) {}

  const std::string& file() const { return file_; }
  const std::string& pointer() const { return pointer_; }
  const std::string& problem() const { return problem_; }

 private:
  static std::string Compose(const std::string& file, const std::string& pointer,
                             const std::string& problem) {
    std::string text = file.empty() ? std::string("input") : file;
    if (!pointer.empty()) text += ": at " + pointer;
    return text + ": " + problem;
  }

  std::string file_;
  std::string pointer_;
  std::string problem_;
};

}  // namespace footprint::tools
