/*
 * Reads one sheet of an XLSX package into a Table, streaming each XML entry from the ZIP through
 * expat into a small handler. readXlsx follows the package's own links: root relationships to the
 * workbook, the workbook's relationships to shared strings, styles and the chosen sheet. Shared
 * strings and styles must be read before the sheet, because SheetReader resolves text indexes and
 * date styles as each cell closes. Handlers report trouble by setting a flag or a reason, which
 * Package::parse turns into an exception after the current piece. The limits on unpacked bytes,
 * rows, columns and cells are checked during reading, so an oversized file is refused before it is
 * held whole.
 */
#include "import/xlsx_reader.h"

#include "domain/text.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace koravel::import {

namespace {

const char* const kNotXlsx = "Dosya okunamadı: geçerli bir XLSX dosyası değil.";
const char* const kTooLarge = "Dosya okunamadı: dosyanın içi açıldığında çok büyük.";
const char* const kTooManyCells = "Dosya okunamadı: dosyada en fazla 2.000.000 hücre olabilir.";

// The view points into expat's own name, so it is valid only during the callback.
std::string_view _local(const char* name)
{
    // Names come as "namespace|local" (or bare when they have no namespace).
    const char* bar = std::strrchr(name, '|');
    return bar ? std::string_view(bar + 1) : std::string_view(name);
}

// expat passes names and values in turn, ended by a null pointer. The comparison is
// case-sensitive, so "id" and "Id" are different attributes.
const char* _attr(const char** attrs, std::string_view local)
{
    for (int i = 0; attrs[i]; i += 2)
        if (_local(attrs[i]) == local) return attrs[i + 1];
    return nullptr;
}

// What one XML entry's elements do; `fail` stops the reading with that Turkish reason.
struct XmlHandler {
    virtual ~XmlHandler() = default;
    virtual void start(std::string_view name, const char** attrs) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(const char*, int) { }
    // Read by Package::parse after each piece, so callbacks may still run for the rest of that
    // piece once this is set. Handlers must stay in a usable state after failing.
    std::string failure;
    // Kept apart from `failure` because it leads to TooManyRows and not to ReadError.
    bool tooMany = false;
    // Set by Package::parse and freed when that call ends, so it must not be used afterwards.
    void* parser = nullptr;  // the expat parser reading the entry
};

// The ZIP, with every byte unpacked from it counted against the bounds.
class Package {
public:
    // The ZIP library reads from the caller's buffer without copying it or taking it over (the 0
    // argument), so `bytes` must outlive the Package.
    explicit Package(std::string_view bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source) {
            _zip = zip_open_from_source(source, ZIP_RDONLY, &error);
            // A successful open takes over the source; after a failed one it still belongs to this
            // code.
            if (!_zip) zip_source_free(source);
        }
        zip_error_fini(&error);
        if (!_zip) throw ReadError(kNotXlsx);
    }
    ~Package()
    {
        // Closes the archive without trying to write anything back.
        if (_zip) zip_discard(_zip);
    }
    // A copy would discard the same archive twice.
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    bool has(const std::string& name) const { return zip_name_locate(_zip, name.c_str(), 0) >= 0; }

    // Feeds the entry to expat piece by piece; false when there is no such entry.
    bool parse(const std::string& name, XmlHandler& handler)
    {
        // May be called for several entries in turn, each with its own handler and expat parser.
        // Throws ReadError for an entry that is there but damaged, too large or refused by its
        // handler.
        const zip_int64_t index = zip_name_locate(_zip, name.c_str(), 0);
        if (index < 0) return false;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(_zip, index, 0, &stat) != 0) throw ReadError(kNotXlsx);
        // An unknown packed size counts as 0 and is raised to 1 in the ratio test below, so such
        // an entry is refused once it passes 1 MiB.
        const zip_uint64_t packed = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
        zip_file_t* file = zip_fopen_index(_zip, index, 0);
        if (!file) throw ReadError(kNotXlsx);
        // This and the parser's owner below release both handles on every throw in the loop.
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, &zip_fclose);

        XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
        if (!parser) throw std::bad_alloc();
        std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> freer(parser, &XML_ParserFree);
        struct Hooks {
            static void start(void* h, const XML_Char* n, const XML_Char** a)
            {
                static_cast<XmlHandler*>(h)->start(_local(n), a);
            }
            static void end(void* h, const XML_Char* n) { static_cast<XmlHandler*>(h)->end(_local(n)); }
            static void text(void* h, const XML_Char* s, int len) { static_cast<XmlHandler*>(h)->text(s, len); }
        };
        // Must be set before the first XML_Parse, as the doctype hook stops the parser through it.
        handler.parser = parser;
        XML_SetUserData(parser, &handler);
        XML_SetElementHandler(parser, &Hooks::start, &Hooks::end);
        XML_SetCharacterDataHandler(parser, &Hooks::text);
        // No document type at all: an entity, internal or external, can only be declared in one.
        struct Refuse {
            static void doctype(void* h, const XML_Char*, const XML_Char*, const XML_Char*, int)
            {
                auto* handler = static_cast<XmlHandler*>(h);
                if (handler->failure.empty()) handler->failure = kNotXlsx;
                // XML_FALSE makes the stop final: XML_Parse then returns an error, and the reason
                // set just before becomes the ReadError.
                XML_StopParser(static_cast<XML_Parser>(handler->parser), XML_FALSE);
            }
        };
        XML_SetStartDoctypeDeclHandler(parser, &Refuse::doctype);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

        std::vector<char> buffer(64 * 1024);
        // Counts this entry alone, for the ratio; `_unpacked` runs on over all entries, so
        // together they share the one byte limit.
        std::size_t unpacked = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0) throw ReadError(kNotXlsx);  // damaged data, or a checksum that does not match
            unpacked += static_cast<std::size_t>(n);
            _unpacked += static_cast<std::size_t>(n);
            // Tested before the piece reaches expat, so nothing past the limit is parsed.
            if (_unpacked > kMaxUnpackedBytes) throw ReadError(kTooLarge);
            // Tiny entries may compress very well, so the ratio counts only above 1 MiB. With
            // 2,000 packed bytes the whole-number quotient passes 1000 at 2,002,000 bytes.
            if (unpacked > (1u << 20) && unpacked / std::max<zip_uint64_t>(packed, 1) > kMaxPackRatio)
                throw ReadError(kTooLarge);
            // The last call is an empty piece marked final, which lets expat report a document
            // that breaks off before its root element closes.
            const bool last = n == 0;
            if (XML_Parse(parser, buffer.data(), static_cast<int>(n), last) != XML_STATUS_OK ||
                !handler.failure.empty() || handler.tooMany) {
                if (handler.tooMany) throw TooManyRows();
                throw ReadError(handler.failure.empty() ? kNotXlsx : handler.failure);
            }
            if (last) break;
        }
        return true;
    }

private:
    zip_t* _zip = nullptr;
    std::size_t _unpacked = 0;
};

// "xl/" + "worksheets/sheet1.xml", "/xl/x.xml", "../x.xml": the entry's name inside the package.
std::string _resolve(const std::string& baseDir, const std::string& target)
{
    // A leading slash means the package root, so `baseDir` is left out; any other target is
    // relative to it.
    std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : baseDir + target;
    std::vector<std::string> parts;
    std::size_t at = 0;
    // `at` moves one past each slash, so after the last part it exceeds the size and the loop
    // ends. "xl/" with "../x.xml" gives the parts "xl", "..", "x.xml" and the result "x.xml".
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, slash - at);
        if (part == "..") {
            // A ".." above the root is ignored, so the result stays a name inside the package.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

// Keeps the trailing slash so that a name can be appended directly: "xl/workbook.xml" gives "xl/",
// and a name without a slash gives "".
std::string _dirOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct Relationships : XmlHandler {
    std::map<std::string, std::string> targetById;
    std::map<std::string, std::string> targetByType;  // the last part of the type: "worksheet", "styles", ...
    void start(std::string_view name, const char** a) override
    {
        if (name != "Relationship") return;
        const char* id = _attr(a, "Id");
        const char* target = _attr(a, "Target");
        const char* type = _attr(a, "Type");
        if (!target) return;
        // A repeated id keeps its last target, while emplace below keeps the first target of a
        // type.
        if (id) targetById[id] = target;
        if (type) {
            // Only the part after the last slash is used, so the URI in front of it does not
            // matter.
            const char* slash = std::strrchr(type, '/');
            targetByType.emplace(slash ? slash + 1 : type, target);
        }
    }
    void end(std::string_view) override { }
};

struct Workbook : XmlHandler {
    // In workbook order, which makes the first one the default sheet. The id is looked up in the
    // workbook's relationships to find the sheet's entry.
    std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
    void start(std::string_view name, const char** a) override
    {
        if (name != "sheet") return;
        const char* sheetName = _attr(a, "name");
        const char* rid = _attr(a, "id");
        if (sheetName && rid) sheets.emplace_back(sheetName, rid);
    }
    void end(std::string_view) override { }
};

struct Styles : XmlHandler {
    std::map<int, std::string> formats;  // custom number formats by id
    // One element per <xf>, even one without a format id, because cells refer to it by position.
    std::vector<bool> dateStyle;         // by the cell's style index
    int depth = 0;
    // Other lists in the styles entry also hold <xf> elements; counting those would shift every
    // index.
    bool inCellXfs = false;
    void start(std::string_view name, const char** a) override
    {
        if (name == "numFmt") {
            const char* id = _attr(a, "numFmtId");
            const char* code = _attr(a, "formatCode");
            if (id && code) formats[std::atoi(id)] = code;
        } else if (name == "cellXfs") {
            inCellXfs = true;
        } else if (name == "xf" && inCellXfs) {
            const char* id = _attr(a, "numFmtId");
            const int fmt = id ? std::atoi(id) : 0;
            const auto custom = formats.find(fmt);
            // Decided as the <xf> is read, so it relies on the custom formats standing earlier in
            // the entry, as the format's schema orders them.
            dateStyle.push_back(isDateFormat(fmt, custom == formats.end() ? std::string() : custom->second));
        }
    }
    void end(std::string_view name) override
    {
        if (name == "cellXfs") inCellXfs = false;
    }
};

// Text of <t> elements, outside phonetic runs (<rPh>), kept up to one byte over the cell bound.
struct TextCollector {
    bool inT = false;
    int inPhonetic = 0;
    // May be built from several <t> elements, since formatted text is split into runs; the owner
    // clears it before each new string.
    std::string value;
    void add(const char* s, int len)
    {
        if (!inT || inPhonetic) return;
        // The inner min keeps the subtraction from wrapping below zero. With 9,990 bytes held,
        // room is 11; the extra byte lets _finishCell tell a text that is too long from one of
        // exactly 10,000.
        const std::size_t room = kMaxCellBytes + 1 - std::min(value.size(), kMaxCellBytes + 1);
        value.append(s, std::min<std::size_t>(room, static_cast<std::size_t>(len)));
    }
};

struct SharedStrings : XmlHandler {
    // Cells refer to these by position, so an empty string is stored too.
    std::vector<std::string> strings;
    TextCollector t;
    void start(std::string_view name, const char**) override
    {
        if (name == "si") t.value.clear();
        else if (name == "t") t.inT = true;
        else if (name == "rPh") ++t.inPhonetic;
    }
    void end(std::string_view name) override
    {
        if (name == "t") t.inT = false;
        else if (name == "rPh") --t.inPhonetic;
        else if (name == "si") {
            if (strings.size() >= kMaxCells) failure = kTooManyCells;
            strings.push_back(std::move(t.value));
            // A moved-from string has no guaranteed content, so it is cleared before reuse.
            t.value.clear();
        }
    }
    void text(const char* s, int len) override { t.add(s, len); }
};

// "C7" -> column 2; nothing for a reference without letters.
std::optional<std::size_t> _column(const char* ref)
{
    // Letters are read as base 26 with A as 1, then shifted to start at 0: "AA1" gives 1 * 26 + 1
    // = 27, so column 26. Digits after the letters are ignored.
    if (!ref) return std::nullopt;
    std::size_t col = 0;
    int letters = 0;
    for (; std::isalpha(static_cast<unsigned char>(*ref)); ++ref, ++letters) {
        if (letters == 3) return std::size_t(1) << 20;  // beyond any sheet: refused as too many columns
        col = col * 26 + static_cast<std::size_t>(std::toupper(static_cast<unsigned char>(*ref)) - 'A' + 1);
    }
    if (letters == 0) return std::nullopt;
    return col - 1;
}

struct SheetReader : XmlHandler {
    // These are references, so the strings, the styles and the table must outlive the reader, and
    // the first two must be filled before parsing starts.
    const std::vector<std::string>& shared;
    const std::vector<bool>& dateStyle;
    std::vector<Row>& rows;
    explicit SheetReader(const std::vector<std::string>& s, const std::vector<bool>& d, std::vector<Row>& r) :
        shared(s), dateStyle(d), rows(r)
    {
    }

    Row row;
    std::size_t lastRow = 0;
    std::size_t nextColumn = 0;
    // Non-empty rows after the header.
    std::size_t dataRows = 0;
    std::size_t cells = 0;  // kept so far, gaps included
    // The cell being read.
    bool inCell = false, inV = false, inInline = false;
    std::size_t column = 0;
    std::string type;
    int style = 0;
    std::string v;
    TextCollector inlineText;

    void start(std::string_view name, const char** a) override
    {
        if (name == "row") {
            const char* r = _attr(a, "r");
            row = Row{};
            // A row without a number, or with one that reads as 0, follows on from the row before
            // it.
            row.number = r ? std::strtoull(r, nullptr, 10) : lastRow + 1;
            if (row.number == 0) row.number = lastRow + 1;
            nextColumn = 0;
        } else if (name == "c") {
            inCell = true;
            const auto col = _column(_attr(a, "r"));
            // A cell without a usable reference takes the place right after the previous cell.
            column = col ? *col : nextColumn;
            nextColumn = column + 1;
            const char* t = _attr(a, "t");
            type = t ? t : "n";
            const char* s = _attr(a, "s");
            style = s ? std::atoi(s) : 0;
            // Cleared for each cell, so one without a value does not take over its neighbour's.
            v.clear();
            inlineText.value.clear();
        } else if (inCell && name == "v") {
            inV = true;
        } else if (inCell && name == "is") {
            inInline = true;
        } else if (inInline && name == "t") {
            inlineText.inT = true;
        } else if (inInline && name == "rPh") {
            ++inlineText.inPhonetic;
        }
    }

    void text(const char* s, int len) override
    {
        // The length is tested before appending, so `v` can exceed the bound by one piece of text
        // but stops growing there. Formula text is not collected, as it lies in neither <v> nor
        // <t>.
        if (inV && v.size() <= kMaxCellBytes) v.append(s, static_cast<std::size_t>(len));
        inlineText.add(s, len);
    }

    void end(std::string_view name) override
    {
        if (name == "v") {
            inV = false;
        } else if (name == "t") {
            inlineText.inT = false;
        } else if (name == "rPh") {
            // The opening tag is counted only inside <is>, so the count is kept from going below
            // zero elsewhere.
            if (inlineText.inPhonetic) --inlineText.inPhonetic;
        } else if (name == "is") {
            inInline = false;
        } else if (name == "c") {
            inCell = false;
            _finishCell();
        } else if (name == "row") {
            _finishRow();
        }
    }

    // Two paths: numbers set their kind at once, while everything else fills `text` and leaves the
    // kind Empty for the shared checks below.
    void _finishCell()
    {
        Cell cell;
        if (type == "s") {
            char* end = nullptr;
            errno = 0;
            const unsigned long long i = std::strtoull(v.c_str(), &end, 10);
            // The index must be all digits to its end, without overflow, and within the list;
            // otherwise the whole file is refused. A negative index wraps to a huge value and
            // fails the last test.
            if (v.empty() || *end || errno || i >= shared.size()) {
                failure = kNotXlsx;
                return;
            }
            // Copied, not moved, since several cells may share one string.
            cell.text = shared[i];
        } else if (type == "inlineStr") {
            cell.text = inlineText.value;
        } else if (type == "b") {
            cell.text = v.empty() ? "" : v == "1" ? "DOĞRU" : "YANLIŞ";
        } else if (type == "str" || type == "e" || type == "d") {
            // Formula results, error codes and ISO dates stay text; readDay can still read a day
            // from the last of these.
            cell.text = v;
        } else {
            // Numbers, and also types not named above. A value that strtod does not consume to its
            // end is kept as text.
            const std::string trimmed = text::trim(v);
            if (!trimmed.empty()) {
                char* end = nullptr;
                const double d = std::strtod(trimmed.c_str(), &end);
                if (*end) {
                    cell.text = v;
                } else {
                    // A style index outside the list means a plain number.
                    const bool date = style >= 0 && static_cast<std::size_t>(style) < dateStyle.size() && dateStyle[style];
                    cell.kind = date ? Cell::Kind::Date : Cell::Kind::Number;
                    cell.number = d;
                    cell.text = numberText(d);
                }
            }
        }
        if (cell.kind == Cell::Kind::Empty) {
            // Checked before trimming, because the collected text may have been cut off just past
            // the bound.
            if (cell.text.size() > kMaxCellBytes) {
                failure = "Dosya okunamadı: bir hücre en fazla 10.000 bayt olabilir (satır " +
                    std::to_string(row.number) + ").";
                return;
            }
            cell.text = text::trim(cell.text);
            // Blank cells return before the column check, so formatting alone far to the right
            // neither widens the row nor refuses the file.
            if (cell.text.empty()) return;
            cell.kind = Cell::Kind::Text;
        }
        if (column >= kMaxColumns) {
            failure = "Dosya okunamadı: bir satırda en fazla " + std::to_string(kMaxColumns) + " sütun olabilir (satır " +
                std::to_string(row.number) + ").";
            return;
        }
        // Gaps are filled with Empty cells: a first value in column 5 makes the row six cells
        // wide. Cells may come out of order, and a repeated column keeps the later value.
        if (row.cells.size() <= column) row.cells.resize(column + 1);
        row.cells[column] = std::move(cell);
    }

    void _finishRow()
    {
        // Set even for an empty row, so that unnumbered rows after it keep the right count.
        lastRow = row.number;
        if (row.cells.empty()) return;
        // The first kept row is the header and is not counted, so 50,001 rows fit and the next one
        // is too many.
        if (!rows.empty() && ++dataRows > kMaxDataRows) {
            tooMany = true;
            return;
        }
        // A row with a single value in column 199 counts as 200 cells, since that is what it holds
        // in memory.
        cells += row.cells.size();
        if (cells > kMaxCells) {
            failure = kTooManyCells;
            return;
        }
        rows.push_back(std::move(row));
        row = Row{};
    }
};

}  // namespace

bool isDateFormat(int numFmtId, const std::string& formatCode)
{
    // The built-in date and time formats have no code in the file, so they are known by their ids.
    if (numFmtId >= 14 && numFmtId <= 22) return true;
    if (formatCode.empty()) return false;
    // Literal parts ("kg", [Red], [$-41F], \x, _x, *x) say nothing about the value.
    for (std::size_t i = 0; i < formatCode.size(); ++i) {
        const char ch = formatCode[i];
        if (ch == '"') {
            const auto close = formatCode.find('"', i + 1);
            // Without a closing quote the rest is literal, so the format is not a date.
            if (close == std::string::npos) break;
            i = close;
        } else if (ch == '[') {
            const auto close = formatCode.find(']', i + 1);
            if (close == std::string::npos) break;
            i = close;
        } else if (ch == '\\' || ch == '_' || ch == '*') {
            // Skips the next character too: the "d" in "0\d" is a literal and does not make a
            // date.
            ++i;
        } else if (ch == 'd' || ch == 'D' || ch == 'y' || ch == 'Y') {
            // Days and years decide. "dd.mm.yyyy" is a date at its first letter, while "hh:mm"
            // holds neither and stays a number.
            return true;
        }
    }
    return false;
}

Table readXlsx(std::string_view bytes, const std::string& sheet)
{
    if (bytes.empty()) throw ReadError("Dosya boş.");
    Package zip(bytes);

    Relationships root;
    // The result is ignored: without this entry the usual workbook path below is used.
    zip.parse("_rels/.rels", root);
    std::string workbookPath = "xl/workbook.xml";
    if (auto it = root.targetByType.find("officeDocument"); it != root.targetByType.end())
        workbookPath = _resolve("", it->second);
    Workbook workbook;
    if (!zip.parse(workbookPath, workbook)) throw ReadError(kNotXlsx);
    if (workbook.sheets.empty()) throw ReadError(kNotXlsx);
    const std::string dir = _dirOf(workbookPath);
    Relationships rels;
    // For "xl/workbook.xml" this is "xl/_rels/workbook.xml.rels". If it is absent the map stays
    // empty and the sheet's lookup below refuses the file.
    zip.parse(dir + "_rels/" + workbookPath.substr(dir.size()) + ".rels", rels);

    Table table;
    for (const auto& s : workbook.sheets) table.sheets.push_back(s.first);
    // An empty name picks the first sheet; any other must match exactly, including case.
    const auto chosen = sheet.empty() ? workbook.sheets.begin()
                                      : std::find_if(workbook.sheets.begin(), workbook.sheets.end(),
                                                     [&](const auto& s) { return s.first == sheet; });
    if (chosen == workbook.sheets.end()) throw ReadError("Dosyada \"" + sheet + "\" adlı bir sayfa yok.");
    table.sheet = chosen->first;
    const auto target = rels.targetById.find(chosen->second);
    if (target == rels.targetById.end()) throw ReadError(kNotXlsx);

    // Prefers the entry the relationships name and falls back to the usual name beside the
    // workbook.
    auto part = [&](const char* type, const char* fallback) {
        const auto it = rels.targetByType.find(type);
        return it == rels.targetByType.end() ? dir + fallback : _resolve(dir, it->second);
    };
    SharedStrings shared;
    // Both this entry and the styles may be absent. Without strings, a cell that refers to one
    // refuses the file; without styles, every numeric cell is a plain number.
    zip.parse(part("sharedStrings", "sharedStrings.xml"), shared);
    Styles styles;
    zip.parse(part("styles", "styles.xml"), styles);

    SheetReader reader(shared.strings, styles.dateStyle, table.rows);
    if (!zip.parse(_resolve(dir, target->second), reader)) throw ReadError(kNotXlsx);
    // A sheet whose rows are all blank ends here, so a returned table has at least its header row.
    if (table.rows.empty()) throw ReadError("Dosya boş.");
    return table;
}

}  // namespace koravel::import
