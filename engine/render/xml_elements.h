// The engine's XML files are read with expat: one in-memory parse that hands every start element
// to a handler.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

using vzXmlStartHandler = void (*)(void* user, const char* element, const char** attributes);

// False when the parser could not be made or the text is not well-formed XML; the elements met
// before an error have been handled. `ready` (when given) runs once the parser is made, before any
// text is read.
bool ParseXmlElements(const char* bytes, size_t count, void* user, vzXmlStartHandler start,
                      const std::function<void()>& ready = {});

// Keyword tests on element and attribute text, ignoring ASCII letter case.
char LowerAscii(char c);
bool BeginsWithNoCase(std::string_view value, std::string_view keyword);
bool ContainsNoCase(std::string_view value, std::string_view keyword);
