/*
 * Keeps an INI-style profile in memory as an unnamed leading section plus one section per header,
 * each a list of lines that keep their original text so that the file is written back almost as it
 * was read. Section and key names are matched case-insensitively, through a hash index for
 * sections and for sections with many keys, and through a line-by-line scan otherwise. Reads
 * remove a value's quotes, and writes flatten the value to one line. Saving writes a temporary
 * file in the same folder and then replaces the target in one step, retrying while another process
 * holds it. ChangeIniFile chains load, change and save.
 */
#include "platform/IniFile.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <random>
#include <utility>

#include "platform/Os.h"

namespace {

// The UTF-8 byte order mark: remembered on load and written back only when the file began with it.
const char kBom[] = "\xEF\xBB\xBF";

// The profile functions' white space: blanks, control white space and ^Z (a DOS end of file).
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n' || c == '\x1a';
}

std::string Trim(const std::string& s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && IsSpace(s[begin])) ++begin;
    while (end > begin && IsSpace(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// Name as given when it needs no trimming (the usual case), else its trimmed copy in Buffer.
const std::string& TrimmedName(const std::string& name, std::string& buffer) {
    // The reference returned may be to Buffer, so Buffer must outlive its use; for example " Main"
    // comes back as "Main" held in Buffer.
    if (name.empty() || (!IsSpace(name.front()) && !IsSpace(name.back()))) return name;
    buffer = Trim(name);
    return buffer;
}

char LowerChar(char c) {
    // Only ASCII letters fold, so bytes of other encodings must match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names match without regard to case (ASCII letters).
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i])) return false;
    return true;
}

// A value in a matching pair of quotes is read without them ("" and '' read as empty).
std::string Unquote(const std::string& value) {
    // The closing quote must be the same character as the opening one: "abc" reads as abc, while
    // "abc' and a lone " are kept as they stand.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Accepts an optional leading '-' and digits only; a '+', a blank or an empty string fails.
bool ParseDecimal(const std::string& s, long long& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == s.size()) return false;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        // The bound is one above INT_MAX so that -2147483648 parses; 2147483648 also parses here
        // and is turned away by ReadInteger's range check. Stopping early also keeps v far from
        // long long overflow.
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return false;
    }
    out = negative ? -v : v;
    return true;
}

bool ParseHex(const std::string& digits, long long& out) {
    if (digits.empty()) return false;
    long long v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + d;
        // No sign is allowed and the bound is INT_MAX, so 0x80000000 fails and the reader gets its
        // default.
        if (v > std::numeric_limits<int>::max()) return false;
    }
    out = v;
    return true;
}

bool ValidKeyName(const std::string& key) {
    // A key starting with '[' would read back as a header and one starting with ';' as a comment,
    // and an '=' would split the name.
    return !key.empty() && key.front() != '[' && key.front() != ';' &&
           key.find_first_of("=\r\n") == std::string::npos;
}

// A name a section of the file can have: one that its header line reads back as.
bool ValidSectionName(const std::string& section) {
    return !section.empty() && section.find_first_of("\r\n") == std::string::npos;
}

// A value is kept on one line: each line break becomes a blank.
std::string OneLine(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    // Trimmed as well, because SetText trims values when it reads them, so what is written matches
    // what is read back.
    return Trim(value);
}

// On Windows a file that another process is replacing (UpdateFile) refuses to open for a moment,
// while the replace holds it for deletion. Such a refusal is waited out for up to about half a
// second; a missing file is not waited for.
constexpr int kOpenAttempts = 50;
constexpr unsigned kOpenRetryMs = 10;

os::FileRead ReadWholeFile(const std::string& path, std::string& text, std::string& reason) {
    for (int attempt = 1;; ++attempt) {
        const os::FileRead result = os::Current().ReadWholeFile(path, text, reason);
        // Only Busy is retried; after the last attempt Busy is returned, and the constructor
        // treats that as unreadable.
        if (result != os::FileRead::Busy || attempt == kOpenAttempts) return result;
        os::Current().SleepMs(kOpenRetryMs);
    }
}

// A replace that a reader holds up (Windows refuses to replace a file open without delete
// sharing) is tried again for up to about a second.
constexpr int kReplaceAttempts = 50;
constexpr unsigned kReplaceRetryMs = 20;

std::string TempNameBeside(const std::string& target) {
    static std::random_device device;
    // Shared by all threads, hence the mutex around each draw.
    static std::mt19937_64 generator(device());
    static std::mutex mutex;
    unsigned long long tag;
    {
        std::lock_guard<std::mutex> lock(mutex);
        tag = generator();
    }
    char suffix[24];
    // 48 random bits as 12 hex digits; ".%012llx.tmp" needs 17 characters plus the terminator,
    // which fits in 24.
    std::snprintf(suffix, sizeof suffix, ".%012llx.tmp", tag & 0xFFFFFFFFFFFFull);
    return target + suffix;
}

}  // namespace

std::size_t TIniFile::KeyLine(const Section& section, const std::string& name) {
    // With an index, emplace kept the first of any duplicate keys; the scan below also stops at
    // the first, so both paths agree that the first occurrence wins.
    if (!section.keyIndex.empty()) {
        auto it = section.keyIndex.find(name);
        return it == section.keyIndex.end() ? kNoLine : it->second;
    }
    for (std::size_t i = 0; i < section.lines.size(); ++i)
        if (section.lines[i].kind == LineKind::Key && SameName(section.lines[i].name, name))
            return i;
    return kNoLine;
}

std::size_t TIniFile::NameHash::operator()(const std::string& name) const {
    // Hashes the folded name so that equal hashes follow NameEqual's case-insensitive match, as an
    // unordered map requires.
    std::size_t hash = 14695981039346656037ull;  // FNV-1a over the lower-cased name
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(LowerChar(c))) * 1099511628211ull;
    return hash;
}

bool TIniFile::NameEqual::operator()(const std::string& a, const std::string& b) const {
    return SameName(a, b);
}

TIniFile::TIniFile(std::string fileName) : m_fileName(std::move(fileName)) {
    std::string text, reason;
    switch (ReadWholeFile(m_fileName, text, reason)) {
        case os::FileRead::Done:
            m_load = TIniLoad::Read;
            SetText(text);
            break;
        case os::FileRead::Missing:
            m_load = TIniLoad::Missing;
            break;
        case os::FileRead::Busy:
        case os::FileRead::Failed:
            m_load = TIniLoad::Unreadable;
            // Busy after every retry lands here as well, so a file held too long is not
            // overwritten later by UpdateFile.
            m_loadError = reason.empty() ? "unknown error" : reason;
            break;
    }
}

void TIniFile::SetText(const std::string& text) {
    // Section 0 holds the lines before the first header and has no header line of its own.
    m_sections.assign(1, Section());
    m_bom = text.compare(0, 3, kBom) == 0;
    std::size_t pos = m_bom ? 3 : 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::size_t lineStart = pos;
        pos = end;
        if (pos < text.size())
            pos += text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;

        // The trimmed line is text[first, last).
        std::size_t first = lineStart, last = end;
        while (first < last && IsSpace(text[first])) ++first;
        while (last > first && IsSpace(text[last - 1])) --last;

        if (first < last && text[first] == '[') {
            // The header ends at the last ']' on the line, so "[ Main ] x" names "Main". A line
            // with '[' but no ']' after it falls through and is parsed like any other line.
            std::size_t close = last - 1;
            while (close > first && text[close] != ']') --close;
            if (close > first) {
                Section section;
                section.name = Trim(text.substr(first + 1, close - first - 1));
                // The raw header text is kept so that GetText writes it back unchanged.
                section.header = text.substr(lineStart, end - lineStart);
                m_sections.push_back(std::move(section));
                continue;
            }
        }
        Line line;
        line.text = text.substr(lineStart, end - lineStart);
        if (first == last) {
            line.kind = LineKind::Blank;
        } else if (text[first] == ';') {
            line.kind = LineKind::Comment;
        } else {
            // The first '=' splits the line: "a = b=c" gives name "a" and value "b=c". A line
            // without '=' that is not a comment keeps only its text and is written back as it was.
            std::size_t equals = first;
            while (equals < last && text[equals] != '=') ++equals;
            if (equals < last) {
                std::size_t nameEnd = equals, valueStart = equals + 1;
                while (nameEnd > first && IsSpace(text[nameEnd - 1])) --nameEnd;
                while (valueStart < last && IsSpace(text[valueStart])) ++valueStart;
                line.kind = LineKind::Key;
                line.name = text.substr(first, nameEnd - first);
                line.value = text.substr(valueStart, last - valueStart);
            }
        }
        m_sections.back().lines.push_back(std::move(line));
    }
    for (Section& section : m_sections) IndexKeys(section);
    IndexSections();
}

std::string TIniFile::GetText() const {
    // The estimate allows 3 bytes for the mark and 2 per line for CRLF.
    std::size_t size = 3;
    for (const Section& section : m_sections) {
        size += section.header.size() + 2;
        for (const Line& line : section.lines) size += line.text.size() + 2;
    }
    std::string text;
    text.reserve(size);
    if (m_bom) text += kBom;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        // Every line, the last one included, is written with CRLF, so a file that used bare LF
        // comes back with CRLF.
        if (i > 0) text.append(m_sections[i].header).append("\r\n");
        for (const Line& line : m_sections[i].lines) text.append(line.text).append("\r\n");
    }
    return text;
}

// Sections of a few keys are searched line by line, which is faster than hashing; larger ones
// (a long ToDo list) get an index so that reading all their keys stays linear.
void TIniFile::IndexKeys(Section& section) {
    section.keyIndex.clear();
    std::size_t keys = 0;
    for (const Line& line : section.lines) keys += line.kind == LineKind::Key;
    if (keys <= kLinearSearchKeys) return;
    for (std::size_t i = 0; i < section.lines.size(); ++i)
        if (section.lines[i].kind == LineKind::Key)
            section.keyIndex.emplace(section.lines[i].name, i);
}

void TIniFile::IndexSections() {
    m_sectionIndex.clear();
    m_sectionIndex.reserve(m_sections.size());
    // Section 0 and sections named "[]" are left out. Emplace keeps the first of any repeated
    // name, so a later section with the same name can't be reached by name.
    for (std::size_t i = 1; i < m_sections.size(); ++i)
        if (!m_sections[i].name.empty()) m_sectionIndex.emplace(m_sections[i].name, i);
}

const TIniFile::Section* TIniFile::FindSection(const std::string& section) const {
    std::string buffer;
    const std::string& name = TrimmedName(section, buffer);
    // An empty or blank name addresses section 0, the lines before the first header.
    if (name.empty()) return &m_sections[0];
    auto it = m_sectionIndex.find(name);
    return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

TIniFile::Section* TIniFile::FindSection(const std::string& section) {
    return const_cast<Section*>(static_cast<const TIniFile*>(this)->FindSection(section));
}

const TIniFile::Line* TIniFile::FindKey(const std::string& section, const std::string& key) const {
    const Section* found = FindSection(section);
    if (!found) return nullptr;
    std::string buffer;
    std::size_t at = KeyLine(*found, TrimmedName(key, buffer));
    return at == kNoLine ? nullptr : &found->lines[at];
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (std::size_t i = 1; i < m_sections.size(); ++i) {
        const std::string& name = m_sections[i].name;
        if (name.empty()) continue;
        auto it = m_sectionIndex.find(name);
        // Lists each name once, in file order, skipping repeated sections that the index does not
        // point to.
        if (it != m_sectionIndex.end() && it->second == i) names.push_back(name);
    }
    return names;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> names;
    const Section* found = FindSection(section);
    if (!found) return names;
    for (std::size_t i = 0; i < found->lines.size(); ++i) {
        const Line& line = found->lines[i];
        if (line.kind != LineKind::Key) continue;
        // Keeps only the first line of each key name, so duplicates appear once.
        if (KeyLine(*found, line.name) == i) names.push_back(line.name);
    }
    return names;
}

std::vector<std::string> TIniFile::ReadSectionValues(const std::string& section) const {
    std::vector<std::string> lines;
    for (const std::string& key : ReadSection(section))
        lines.push_back(key + "=" + ReadString(section, key, ""));
    return lines;
}

bool TIniFile::SectionExists(const std::string& section) const {
    // Even though FindSection maps a blank name to section 0, that section doesn't count as
    // existing.
    return !Trim(section).empty() && FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return FindKey(section, key) != nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& Default) const {
    const Line* line = FindKey(section, key);
    return line ? Unquote(line->value) : Default;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int Default) const {
    std::string text = ReadString(section, key, "");
    long long value = 0;
    // "0x1F" reads as 31; "0x" alone goes to ParseDecimal and fails; "-5" reads as -5; any failure
    // or out-of-range value gives Default.
    bool ok = text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')
                  ? ParseHex(text.substr(2), value)
                  : ParseDecimal(text, value);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return Default;
    return static_cast<int>(value);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool Default) const {
    // Any non-zero integer is true; text such as "yes" doesn't parse and gives Default.
    return ReadInteger(section, key, Default ? 1 : 0) != 0;
}

TDateTime TIniFile::ReadTime(const std::string& section, const std::string& key,
                             TDateTime Default) const {
    std::string text = ReadString(section, key, "");
    TDateTime value = 0;
    return !text.empty() && TryStrToTime(text, value) ? value : Default;
}

TDateTime TIniFile::ReadDate(const std::string& section, const std::string& key,
                             TDateTime Default) const {
    std::string text = ReadString(section, key, "");
    TDateTime value = 0;
    return !text.empty() && TryStrToDate(text, value) ? value : Default;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    std::string sectionName = Trim(section), keyName = Trim(key);
    // Invalid names are ignored without any sign to the caller.
    if (!ValidSectionName(sectionName) || !ValidKeyName(keyName)) return;
    // "a\r\nb" is stored as "a  b".
    std::string text = OneLine(value);

    Section* target = FindSection(sectionName);
    if (!target) {
        Section created;
        created.name = sectionName;
        created.header = "[" + sectionName + "]";
        // A new section is appended at the end of the file with no blank line before it.
        m_sections.push_back(std::move(created));
        target = &m_sections.back();
        m_sectionIndex.emplace(sectionName, m_sections.size() - 1);
    }
    std::size_t existing = KeyLine(*target, keyName);
    if (existing != kNoLine) {
        Line& line = target->lines[existing];
        line.value = text;
        // The whole line is rebuilt, so spacing around '=' is lost, but the name keeps the letter
        // case it had in the file.
        line.text = line.name + "=" + text;
        return;
    }
    // After the section's last line that is not blank, so that blank lines stay between sections.
    std::size_t at = target->lines.size();
    while (at > 0 && target->lines[at - 1].kind == LineKind::Blank) --at;
    Line line;
    line.kind = LineKind::Key;
    line.name = keyName;
    line.value = text;
    line.text = keyName + "=" + text;
    target->lines.insert(target->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    // Only blank lines follow the new one, so no indexed line moves.
    if (target->keyIndex.empty())
        IndexKeys(*target);
    else
        target->keyIndex.emplace(keyName, at);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteTime(const std::string& section, const std::string& key, TDateTime value) {
    WriteString(section, key, TimeToStr(value));
}

void TIniFile::WriteDate(const std::string& section, const std::string& key, TDateTime value) {
    WriteString(section, key, DateToStr(value));
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    Section* target = FindSection(section);
    if (!target) return;
    const std::string name = Trim(key);
    // Every line with the name is removed, duplicates included, and the section stays even when it
    // is left empty.
    if (KeyLine(*target, name) == kNoLine) return;
    std::vector<Line> kept;
    kept.reserve(target->lines.size());
    for (Line& line : target->lines)
        if (line.kind != LineKind::Key || !SameName(line.name, name))
            kept.push_back(std::move(line));
    target->lines = std::move(kept);
    IndexKeys(*target);
}

void TIniFile::EraseSection(const std::string& section) {
    const std::string name = Trim(section);
    // Every section with this name is removed, duplicates included. Section 0 is always kept
    // because it has no name here.
    if (name.empty() || !m_sectionIndex.count(name)) return;
    std::vector<Section> kept;
    kept.reserve(m_sections.size());
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        if (i == 0 || !SameName(m_sections[i].name, name)) kept.push_back(std::move(m_sections[i]));
    m_sections = std::move(kept);
    IndexSections();
}

bool TIniFile::IsNewSectionName(const std::string& section) {
    const std::string name = Trim(section);
    if (name.empty()) return false;
    // Control characters are refused, and a name already in use still passes.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

bool TIniFile::CopySection(const TIniFile& Source, const std::string& section,
                           const std::string& NewName) {
    const std::string name = Trim(NewName);
    const Section* from = Source.FindSection(section);
    // Section 0 can't be copied. Since the copy is appended whole, its key index stays valid
    // because the line positions are unchanged.
    if (!from || from == &Source.m_sections[0] || !ValidSectionName(name)) return false;
    Section copy = *from;
    copy.name = name;
    copy.header = "[" + name + "]";
    // An existing section with the new name is replaced, not merged; EraseSection rebuilds the
    // section index before the copy's entry is added.
    if (m_sectionIndex.count(name)) EraseSection(name);
    m_sections.push_back(std::move(copy));
    m_sectionIndex.emplace(name, m_sections.size() - 1);
    return true;
}

bool TIniFile::UpdateFile() {
    // What was read is not the file: writing it would lose whatever the file holds.
    if (m_fileName.empty() || m_load == TIniLoad::Unreadable) return false;
    return WriteFileInOneStep(m_fileName, GetText());
}

bool WriteFileInOneStep(const std::string& Path, const std::string& Text,
                        const std::function<bool(std::string& Text)>& Refresh, unsigned WithinMs) {
    std::string temp = TempNameBeside(Path), reason, text = Text;
    // The temporary file only has to be written once unless Refresh changes the text.
    if (os::Current().WriteFileToDisk(temp, text, reason)) {
        const std::uint64_t start = os::Current().TickMs();
        for (int attempt = 1;; ++attempt) {
            if (os::Current().ReplaceFileAtomically(temp, Path)) return true;
            if (attempt == kReplaceAttempts) break;
            // With WithinMs set, attempts stop when the next wait would pass it: with 100 ms
            // allowed and 90 ms gone, 90 + 20 > 100, so it gives up.
            if (WithinMs && os::Current().TickMs() - start + kReplaceRetryMs > WithinMs) break;
            os::Current().SleepMs(kReplaceRetryMs);
            // Before each retry, Refresh may recompute the text; if it does and the rewrite of the
            // temporary file fails, the attempts end.
            if (Refresh && Refresh(text) && !os::Current().WriteFileToDisk(temp, text, reason))
                break;
        }
    }
    // Reached only on failure, so the temporary file never stays behind; after a successful
    // replace it no longer exists under its own name.
    std::remove(temp.c_str());
    return false;
}

TSaveResult ChangeIniFile(const std::string& Path, const std::function<bool(TIniFile&)>& Change,
                          std::string* Reason) {
    TIniFile iniFile(Path);
    if (iniFile.LoadStatus() == TIniLoad::Unreadable) {
        if (Reason) *Reason = iniFile.LoadError();
        return TSaveResult::ReadFailed;
    }
    // A change that reports nothing to do writes nothing and still counts as saved.
    if (!Change(iniFile)) return TSaveResult::Saved;
    if (iniFile.UpdateFile()) return TSaveResult::Saved;
    // A missing file that could not be written is reported as a failed create, and any other
    // failure as a failed write.
    return iniFile.LoadStatus() == TIniLoad::Missing ? TSaveResult::CreateFailed
                                                     : TSaveResult::WriteFailed;
}
