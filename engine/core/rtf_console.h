// The log sink that keeps an RTF document up to date line by line ("Console.RTF" in the
// engine). The file is a valid RTF document after every line: each line steps back over the
// closing brace, writes itself and closes the document again.
#pragma once

#include "engine/core/logger.h"
#include "engine/core/stream.h"

class vzRTFConsole : public vzConsole {
public:
    // Creates (or replaces) the file and writes the header with the colour table.
    explicit vzRTFConsole(const vzString& fileName);
    ~vzRTFConsole() override;

    // Colour escapes: "^" and a character c give "\cf<c - '0'> ", "^^" and a final "^" give
    // "^". Backslashes and braces are escaped.
    void Write(const vzString& text) override;

    // The RTF text of one line, from "\cf0 " to the closing brace and CR LF.
    static vzString FormatLine(const vzString& text);

private:
    vzFileWriter out_;
};
