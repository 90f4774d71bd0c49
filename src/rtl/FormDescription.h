// The text form description: parsed into plain structs, free of any system call so
// that it can be tested and fuzzed on its own.
//
//   object Form1: TForm1
//     Caption = 'Programme de mise à jour'
//     Font.Style = [fsBold]
//     object Label1: TLabel
//       Left = 36
//     end
//   end
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rtl {

struct TDfmValue {
    enum class Kind { Integer, String, Ident, Set };
    Kind kind = Kind::Integer;
    int64_t integer = 0;
    std::string text;               // String (UTF-8, as written) or Ident
    std::vector<std::string> items;  // Set
};

struct TDfmProperty {
    std::string name;  // dotted for nested properties: "Font.Height"
    TDfmValue value;
    int line = 0;
};

struct TDfmObject {
    std::string name;
    std::string className;
    std::vector<TDfmProperty> properties;  // in stored order
    std::vector<TDfmObject> children;      // in stored order
    int line = 0;
};

class EDfmSyntax : public std::runtime_error {
public:
    EDfmSyntax(int line, const std::string& what);
    int line;
};

// Throws EDfmSyntax with the line of the first fault.
TDfmObject ParseFormDescription(const std::string& text);

}  // namespace rtl
