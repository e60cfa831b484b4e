// The engine's XML files are read with expat: one in-memory parse that hands every start element
// to a handler.
#pragma once

#include <cstddef>

using vzXmlStartHandler = void (*)(void* user, const char* element, const char** attributes);

// False when the parser could not be made or the text is not well-formed XML; the elements met
// before an error have been handled.
bool ParseXmlElements(const char* bytes, size_t count, void* user, vzXmlStartHandler start);
