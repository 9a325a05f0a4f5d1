#pragma once

#include <cstdint>
#include <string>

// How a text is broken into lines: the line-breaking settings a widget (or a
// rendered text) hands to BitmapFont::wrapText. The defaults are the ones
// every widget starts with.
struct TextWrapOptions
{
    enum WordBreak : uint32_t { WordBreakNormal = 0, WordBreakAll = 1, WordBreakKeepAll = 2 };
    enum OverflowWrap : uint32_t { OverflowWrapNormal = 0, OverflowWrapBreakWord = 1, OverflowWrapAnywhere = 2 };
    enum Hyphens : uint32_t { HyphensNone = 0, HyphensManual = 1, HyphensAuto = 2 };

    uint32_t wordBreak = WordBreakNormal;
    uint32_t overflowWrap = OverflowWrapBreakWord;
    uint32_t hyphens = HyphensManual;
    // U+00A0 and U+2060 keep their neighbours together; U+00AD and U+200B
    // offer a break (the soft hyphen with a hyphen).
    bool honorNoBreakSpace = true;
    bool honorSoftHyphen = true;
    bool honorZeroWidthSpace = true;
    bool honorWordJoiner = true;
    // True takes away the ideographs' and syllabaries' leave to break anywhere.
    bool noCjkBreak = false;
    // The text's language ("text-lang"); the font does not use it.
    std::string lang;
};
