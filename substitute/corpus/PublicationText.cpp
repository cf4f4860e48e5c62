/*
 * Writes JSON objects by appending to one string, member by member, with no tree in between.
 * Venue, author and keyword texts come first; appendPublication then copies them in unescaped, so
 * they must be finished JSON by then, while plain values go through appendString or appendNumber.
 * Nothing sorts or checks the result: the order of the calls is the order of the members, and
 * changing it breaks the equality with the builder's text.
 */
#include "substitute/corpus/PublicationText.h"

#include "substitute/AnswerJson.h"
#include "substitute/Utf8Sequence.h"
#include "substitute/corpus/CorpusSchema.h"

#include <array>
#include <charconv>

namespace PublicationText
{
namespace
{
// Well-formed UTF-8 as the JSON library reads it: no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence sequence = Utf8Sequence::at(text, i);
        if (!sequence.valid)
            return false;
        i += sequence.length;
    }
    return true;
}

// 0: copied as it is; otherwise the letter of a short escape, or 'u'.
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[std::size_t(c)] = 'u';
    // These overwrite the 'u' just set for the same control characters, so they must follow the
    // loop.
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

void appendNumber(std::string &out, std::int64_t value)
{
    // Room for the longest value, the 20 characters of -9223372036854775808.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, std::size_t(end - digits));
}

// `"name":` for a member name that needs no escapes.
void appendName(std::string &out, std::string_view name)
{
    out += '"';
    out += name;
    out += "\":";
}

// Ends with a comma, as do the text overload and appendRawMember, so an object's last member is
// written with appendName and its bare value instead.
void appendMember(std::string &out, std::string_view name, std::int64_t value)
{
    appendName(out, name);
    appendNumber(out, value);
    out += ',';
}

void appendMember(std::string &out, std::string_view name, std::string_view text)
{
    appendName(out, name);
    appendString(out, text);
    out += ',';
}

// The text goes in unescaped: it must be a complete JSON value, such as null or an object from
// appendVenue.
void appendRawMember(std::string &out, std::string_view name, std::string_view json)
{
    appendName(out, name);
    out += json;
    out += ',';
}
} // namespace

// Copies runs of plain bytes whole and breaks them just at a byte that needs an escape. For a"b
// the quote at index 1 flushes a, adds a backslash and the quote and starts the next run at 2, so
// b follows after the loop.
void appendString(std::string &out, std::string_view text)
{
    // The first byte past ASCII decides: the whole text is then checked once, and pure ASCII text
    // skips the check.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            if (!isUtf8(text)) {
                // The library's own replacement rules, for the rare damaged text.
                out += AnswerJson::compact(AnswerJson::Json(std::string(text)));
                return;
            }
            break;
        }
    }
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char escape = kEscapes[static_cast<unsigned char>(text[i])];
        if (!escape)
            continue;
        out.append(text, run, i - run);
        run = i + 1;
        out += '\\';
        if (escape != 'u') {
            out += escape;
        } else {
            static const char hex[] = "0123456789abcdef";
            const auto c = static_cast<unsigned char>(text[i]);
            out += "u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out.append(text, run, text.size() - run);
    out += '"';
}

// Any kind other than journalKind is written as a conference, the default 0 included.
void appendVenue(std::string &out, const Venue &venue)
{
    out += '{';
    appendMember(out, "__type",
                 venue.kind == CorpusSchema::journalKind ? AnswerJson::kJournalType : AnswerJson::kConferenceType);
    appendMember(out, "CitationCount", venue.citationCount);
    appendMember(out, "EndYear", venue.endYear);
    appendMember(out, "FullName", venue.fullName);
    appendMember(out, "HomepageURL", std::string_view());
    appendMember(out, "ID", venue.id);
    appendMember(out, "PublicationCount", venue.publicationCount);
    appendMember(out, "ShortName", venue.shortName);
    appendName(out, "StartYear");
    appendNumber(out, venue.startYear);
    out += '}';
}

void appendAuthor(std::string &out, const Author &author)
{
    out += '{';
    appendMember(out, "__type", AnswerJson::kAuthorType);
    appendRawMember(out, "Affiliation", "null");
    appendMember(out, "CitationCount", author.citationCount);
    appendMember(out, "FirstName", author.firstName);
    appendMember(out, "GIndex", author.gIndex);
    appendMember(out, "HIndex", author.hIndex);
    appendMember(out, "HomepageURL", std::string_view());
    appendMember(out, "ID", author.id);
    appendMember(out, "LastName", author.lastName);
    appendMember(out, "MiddleName", std::string_view());
    appendMember(out, "NativeName", author.nativeName);
    appendMember(out, "PublicationCount", author.publicationCount);
    appendName(out, "ResearchInterestDomain");
    out += "null}";
}

void appendKeyword(std::string &out, const Keyword &keyword)
{
    out += '{';
    appendMember(out, "__type", AnswerJson::kKeywordType);
    appendMember(out, "CitationCount", keyword.citationCount);
    appendMember(out, "ID", keyword.id);
    appendMember(out, "Name", keyword.name);
    appendName(out, "PublicationCount");
    appendNumber(out, keyword.publicationCount);
    out += '}';
}

// The venue's text goes under either Conference or Journal, and the other is null. With venueKind
// 0 both are null: isJournal is false, and the text null takes the place of paper.venue, which is
// not looked at.
void appendPublication(std::string &out, const Paper &paper)
{
    const bool isJournal = paper.venueKind == CorpusSchema::journalKind;
    const std::string_view venue = paper.venueKind ? paper.venue : std::string_view("null");
    out += '{';
    appendMember(out, "__type", AnswerJson::kPublicationType);
    appendMember(out, "Abstract", paper.abstract);
    appendName(out, "Author");
    out += '[';
    out += paper.authors;
    out += "],";
    appendMember(out, "CitationCount", paper.citationCount);
    appendRawMember(out, "Conference", isJournal ? std::string_view("null") : venue);
    appendMember(out, "DOI", paper.doi);
    appendName(out, "FullVersionURL");
    out += '[';
    // As the builder splits them: every line a URL, a last line end ending the list.
    std::string_view urls = paper.fullVersionUrls;
    // An empty text gives an empty list. A blank line between two URLs gives an empty string
    // between them, while a line end after the last URL adds nothing.
    for (bool first = true; !urls.empty(); first = false) {
        const std::size_t newline = urls.find('\n');
        if (!first)
            out += ',';
        appendString(out, urls.substr(0, newline));
        urls = newline == std::string_view::npos ? std::string_view() : urls.substr(newline + 1);
    }
    out += "],";
    appendMember(out, "ID", paper.id);
    appendRawMember(out, "Journal", isJournal ? venue : std::string_view("null"));
    appendName(out, "Keyword");
    out += '[';
    out += paper.keywords;
    out += "],";
    appendMember(out, "ReferenceCount", paper.referenceCount);
    appendMember(out, "Title", paper.title);
    appendMember(out, "Type", paper.type);
    appendName(out, "Year");
    appendNumber(out, paper.year);
    out += '}';
}

} // namespace PublicationText
