// Font files registered for the process and the choice of a face by name.
#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/gdi/gdi_internal.h"

#include <freetype/ttnameid.h>
#include <freetype/ftsnames.h>

namespace gdi {
namespace {

// Font files are read whole; larger files and collections with more faces are refused.
constexpr long kMaxFontFileBytes = 64L << 20;
constexpr FT_Long kMaxFacesPerFile = 256;

// The list of families is never empty: ReadFaces records only faces with a family name, and
// ChooseFace relies on that when it takes the first.
struct FaceInfo {
    long index = 0;
    std::vector<std::u16string> families;  // folded; the first is FreeType's family name
    bool bold = false;
    bool italic = false;
};

// An entry in the list has at least one face and one registration. The bytes are shared with the
// fonts made from them, so dropping the entry does not pull memory from under an open face.
struct FontFile {
    std::string path;  // canonical
    int registrations = 0;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::vector<FaceInfo> faces;
};

// Kept in order of registration, which decides the default family and the winner among equally
// good faces.
std::vector<FontFile>& Files() {
    static auto* files = new std::vector<FontFile>;  // used until the process ends
    return *files;
}

// Writes one to four bytes depending on the code's size; U+00E9, for instance, becomes C3 A9. The
// caller must not pass surrogates.
void AppendUtf8(uint32_t code, std::string* out) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The file-system spelling of a Windows path: UTF-8, '\' turned into '/'.
std::string SystemPath(const char16_t* name) {
    std::string out;
    for (const char16_t* p = name; *p; ++p) {
        uint32_t code = *p;
        // Looking at p[1] is fine even on the last character, as the terminating zero is no low
        // surrogate. The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (code >= 0xD800 && code <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // UTF-8 has no form for a lone surrogate, so the replacement character stands in for
            // it.
            code = 0xFFFD;
        }
        if (code == u'\\') code = u'/';
        AppendUtf8(code, &out);
    }
    return out;
}

// Works on bytes without the locale: only A to Z are folded, and the bytes of other UTF-8
// characters must match exactly.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + ('a' - 'A'));
        if (x != y) return false;
    }
    return true;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Fails on an empty file, one over the limit or a short read. After a failure the output may be
// partly filled and must be discarded.
bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size > 0 && size <= kMaxFontFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out->resize(static_cast<size_t>(size));
        ok = std::fread(out->data(), 1, out->size(), f) == out->size();
    }
    std::fclose(f);
    return ok;
}

// The cast through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
// U+00E9, not U+FFE9. Null gives an empty string.
std::u16string FromLatin1(const char* text) {
    std::u16string out;
    if (text)
        for (const char* p = text; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
    return out;
}

// The family names of a face: FreeType's, then those of the name table's Windows records.
std::vector<std::u16string> FamilyNames(FT_Face face) {
    std::vector<std::u16string> names{FoldCase(FromLatin1(face->family_name))};
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name{};
        if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
        if (name.name_id != TT_NAME_ID_FONT_FAMILY || name.platform_id != TT_PLATFORM_MICROSOFT) continue;
        if (name.encoding_id != TT_MS_ID_UNICODE_CS && name.encoding_id != TT_MS_ID_SYMBOL_CS) continue;
        std::u16string text;
        // These records hold big-endian UTF-16, so 00 41 is 'A'. The bound k + 1 skips an odd last
        // byte.
        for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
            text.push_back(static_cast<char16_t>((name.string[k] << 8) | name.string[k + 1]));
        text = FoldCase(text);
        bool known = false;
        // Compared after folding, because a name table often repeats the same family name for
        // several languages.
        for (const std::u16string& n : names) known = known || n == text;
        if (!known && !text.empty()) names.push_back(std::move(text));
    }
    return names;
}

// The usable faces of a font file in memory: scalable ones with a family name.
std::vector<FaceInfo> ReadFaces(const std::vector<uint8_t>& bytes) {
    std::vector<FaceInfo> faces;
    FT_Library library = Library();
    if (!library) return faces;
    FT_Face face = nullptr;
    // Face 0 is opened just to learn how many faces the file holds. FreeType reads from the buffer
    // without copying it, so each face here is closed before the function returns.
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) return faces;
    FT_Long count = face->num_faces;
    FT_Done_Face(face);
    // A count above the limit is cut down to it: of 300 faces, the first 256 are looked at.
    if (count < 1 || count > kMaxFacesPerFile) count = count < 1 ? 0 : kMaxFacesPerFile;
    for (FT_Long index = 0; index < count; ++index) {
        face = nullptr;
        // A face that does not open is skipped, leaving the others in the file usable.
        if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), index, &face) != 0) continue;
        if (FT_IS_SCALABLE(face) && face->family_name && face->family_name[0] && face->units_per_EM > 0) {
            FaceInfo info;
            info.index = index;
            info.families = FamilyNames(face);
            info.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
            info.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
            faces.push_back(std::move(info));
        }
        FT_Done_Face(face);
    }
    return faces;
}

// The pointer leads into the vector, so it is good only until a file is added or removed.
FontFile* FindFile(const std::string& path) {
    for (FontFile& file : Files())
        if (file.path == path) return &file;
    return nullptr;
}

}  // namespace

// Folding adds 0x20, so U+00C9 becomes U+00E9. U+00D7, the multiplication sign, lies within the
// range but is no letter and is left alone.
std::u16string FoldCase(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<char16_t>(c + 0x20);
    return out;
}

// Walks the path one component at a time, keeping in current the part already found on disk. The
// output is written only on success.
bool ResolveFontPath(const char16_t* name, std::string* real) {
    if (!name || !*name) return false;
    const std::string path = SystemPath(name);
    std::string current = path[0] == '/' ? "/" : ".";
    size_t pos = 0;
    // With "Fonts/A.ttf", 11 bytes long, pos goes 0, 6, 12 and the loop ends. A trailing slash
    // leaves pos equal to the size, which yields an empty component that is skipped.
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string component = path.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty() || component == ".") continue;
        struct stat st {};
        // An exact spelling wins, and the folder is searched only when there is none. A ".." is
        // appended unchecked; if it leads nowhere, a later lookup or the final stat fails.
        if (component == ".." || stat(Join(current, component).c_str(), &st) == 0) {
            current = Join(current, component);
            continue;
        }
        std::string found;
        if (DIR* dir = opendir(current.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                if (SameIgnoringAsciiCase(entry->d_name, component)) {
                    // Copied out because the entry belongs to the directory stream, which is
                    // closed below.
                    found = entry->d_name;
                    break;
                }
            }
            closedir(dir);
        }
        if (found.empty()) return false;
        current = Join(current, found);
    }
    struct stat st {};
    if (stat(current.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The canonical path is the key of the file list, so different spellings and symbolic links to
    // one file share a single registration count. Given a null buffer, realpath allocates the
    // result, hence the free.
    char* canonical = realpath(current.c_str(), nullptr);
    if (!canonical) return false;
    *real = canonical;
    std::free(canonical);
    return true;
}

// Settles the family first and the style second, so a face of the right style in another family is
// never preferred. An unknown, empty or null name falls back to the first registered file's
// family.
bool ChooseFace(const char16_t* faceName, bool bold, bool italic, FaceChoice* out) {
    std::vector<FontFile>& files = Files();
    if (files.empty()) return false;
    const std::u16string wanted = FoldCase(faceName ? std::u16string_view(faceName) : std::u16string_view());

    // The family: the one named, else the first registered file's.
    std::u16string family = files.front().faces.front().families.front();
    bool named = false;
    for (const FontFile& file : files) {
        for (const FaceInfo& face : file.faces) {
            for (const std::u16string& n : face.families) named = named || (!wanted.empty() && n == wanted);
            if (named) break;
        }
        if (named) break;
    }
    if (named) family = wanted;

    // Within it, the face closest to the style asked for: italic cannot be made up, bold can.
    int bestScore = INT_MAX;
    for (const FontFile& file : files) {
        for (const FaceInfo& face : file.faces) {
            bool member = false;
            for (const std::u16string& n : face.families) member = member || n == family;
            if (!member) continue;
            // A wrong slant costs 2 and a wrong weight 1. Asked for bold italic, a regular face
            // scores 3, a bold one 2 and an italic one 1, so the italic is taken and CreateFontW
            // emboldens it.
            const int score = (face.italic != italic ? 2 : 0) + (face.bold != bold ? 1 : 0);
            // Strictly less, so among equal scores the face registered first stays chosen.
            if (score < bestScore) {
                bestScore = score;
                out->fileBytes = file.bytes;
                out->index = face.index;
                out->bold = face.bold;
            }
        }
    }
    return bestScore != INT_MAX;
}

}  // namespace gdi

using namespace gdi;

int AddFontResourceW(LPCWSTR fileName) {
    std::string path;
    std::lock_guard<std::mutex> hold(Lock());
    if (!ResolveFontPath(fileName, &path)) return 0;
    // A file already registered is not read again; only its count goes up, and the same number of
    // faces is reported.
    if (FontFile* known = FindFile(path)) {
        if (known->registrations == INT_MAX) return 0;
        ++known->registrations;
        return static_cast<int>(known->faces.size());
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!ReadFile(path, bytes.get())) return 0;
    std::vector<FaceInfo> faces = ReadFaces(*bytes);
    // A file without a usable face never enters the list, which ChooseFace depends on when it
    // takes the first face of the first file.
    if (faces.empty()) return 0;
    FontFile file;
    file.path = path;
    file.registrations = 1;
    file.bytes = std::move(bytes);
    file.faces = std::move(faces);
    Files().push_back(std::move(file));
    // The count comes from the stored entry because the local vector has been moved from.
    return static_cast<int>(Files().back().faces.size());
}

BOOL RemoveFontResourceW(LPCWSTR fileName) {
    std::string path;
    std::lock_guard<std::mutex> hold(Lock());
    if (!ResolveFontPath(fileName, &path)) return FALSE;
    std::vector<FontFile>& files = Files();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it->path != path) continue;
        // Each removal undoes one registration: a file added twice disappears on the second call.
        // Erasing invalidates the iterator, so the loop must not go on afterwards.
        if (--it->registrations == 0) files.erase(it);
        return TRUE;
    }
    return FALSE;
}
