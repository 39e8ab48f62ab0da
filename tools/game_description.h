// A short text description of a game, turned into GameData by the qvwrite
// front end. UTF-8 text, one statement a line, "#" starts a comment:
//
//   title "Demo"                      # project settings
//   size 640 480
//   var score 1000 int = 0            # name, number, type, [dims], value
//   var names 1001 str [4] = "none"
//   message 108180 "no label %s"      # a catalogue text; every number the engine
//                                     # raises has the engine's text already
//   file cg\bg.png images/bg.png      # engine path, host path
//   image cg\bg.png 640 480 gradient 0x203060 0xE0A040 vertical
//                                     # a picture made here (generated_images.h)
//   packentry pac\pics.qpf cg\bg.png cg\bg.qcg
//                                     # the file cg\bg.qcg becomes the entry cg\bg.png
//                                     # of that pack, with the type of its extension
//   script start.txt                  # the scripts, numbered in order
//   label SYSTEM_START
//   let $score += 1                   # = += -= *= /= %= &= |= ^=
//   if $score >= 10 && $names[0] == "none"
//   elseif ... / else / endif
//   loop 3 / break [n] / continue [n] / endloop
//   jump NAME / call NAME 1, 2.5, "x" / return $score
//   call $labels[$i] / jump "NAME"   # the label named by a string expression
//   text "Hello"                      # message text (command TEXT)
//   wait frames=1                     # any command: keyword=value ...
//
// Expressions: integers (decimal or 0x hexadecimal), reals (with "."), "strings" (\" \\ \n escapes),
// $name or $number variables with [index] brackets, ref($v), whole($v),
// str(e), num(e), parentheses and the operators || && | ^ & == != < > <=
// >= + - * / % and unary -. Each statement's source line is its line in the
// description.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/game_builder.h"

namespace qv::tools {

class DescriptionError : public std::runtime_error {
 public:
  DescriptionError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// Reads a host file named by a "file" statement; throws when it cannot.
using HostFileReader = std::function<std::vector<uint8_t>(const std::string& host_path)>;

// Throws DescriptionError for any statement it cannot take.
GameData ParseGameDescription(std::string_view utf8_text, const HostFileReader& read_file);

}  // namespace qv::tools
