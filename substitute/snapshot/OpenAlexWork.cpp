/*
 * Parses one line of JSON into an OpenAlexWork in a single forward pass. simdjson's on-demand
 * parser reads a value when it is reached, so parse() takes the members in whatever order the line
 * has them and puts off choices that depend on several of them, such as title against
 * display_name, until the loop is over. A value of an unexpected kind leaves its field at the
 * default, while a broken member name or value at the top level, or a missing W id, refuses the
 * line. The parser, the padded copy and the abstract builder live in State and are reused.
 */
#include "substitute/snapshot/OpenAlexWork.h"

#include "substitute/DoiText.h"
#include "substitute/InvertedAbstract.h"
#include "substitute/OpenAlexWorkRules.h"
#include "substitute/OpenAlexWorkType.h"
#include "substitute/corpus/CorpusSchema.h"

#include <simdjson.h>

#include <utility>

using namespace simdjson;

namespace
{
// A string member's text; empty for null or any other kind of value.
std::string_view textOf(ondemand::value value)
{
    // The view points into the parser's string buffer and holds only until the next document is
    // parsed, so what the work keeps is copied.
    std::string_view text;
    if (value.get_string().get(text) != SUCCESS)
        return {};
    return text;
}

// A location's pdf_url and, for the primary location, its source.
void readLocation(ondemand::value value, OpenAlexWork &work, std::string_view &pdfUrl, bool withSource)
{
    // pdfUrl and the venue fields keep what they had when the value is no object, as for a null
    // location.
    ondemand::object location;
    if (value.get_object().get(location) != SUCCESS)
        return;
    for (auto field : location) {
        std::string_view key;
        if (field.unescaped_key().get(key) != SUCCESS)
            continue;
        if (key == "pdf_url") {
            pdfUrl = textOf(field.value());
        } else if (withSource && key == "source") {
            ondemand::object source;
            if (field.value().get_object().get(source) != SUCCESS)
                continue;
            std::string_view name, type;
            for (auto member : source) {
                std::string_view k;
                if (member.unescaped_key().get(k) != SUCCESS)
                    continue;
                if (k == "display_name")
                    name = textOf(member.value());
                else if (k == "type")
                    type = textOf(member.value());
            }
            // Type and name can come in either order, so the kind is settled after the whole
            // source has been read.
            const OpenAlexWorkRules::Venue venue = OpenAlexWorkRules::venue(type, name);
            if (venue != OpenAlexWorkRules::Venue::None) {
                work.venueName = std::string(name);
                work.venueKind = venue == OpenAlexWorkRules::Venue::Conference ? CorpusSchema::conferenceKind
                                                                               : CorpusSchema::journalKind;
            }
        }
    }
}
} // namespace

// Kept out of the header, so that users of the parser do not need simdjson.
struct OpenAlexWorkParser::State
{
    ondemand::parser parser;
    std::string padded;
    InvertedAbstract abstract;
};

OpenAlexWorkParser::OpenAlexWorkParser()
    : m_state(std::make_unique<State>())
{
}

// Defined here, where State is complete; unique_ptr cannot delete an incomplete type.
OpenAlexWorkParser::~OpenAlexWorkParser() = default;

std::int64_t OpenAlexWork::workNumber(std::string_view id)
{
    const std::size_t w = id.find_last_of("Ww");
    if (w == std::string_view::npos || w + 1 >= id.size() || id.size() - w - 1 > 18)
        return 0;
    std::int64_t n = 0;
    for (char c : id.substr(w + 1)) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool OpenAlexWorkParser::parse(std::string_view line, OpenAlexWork &work, std::string &error)
{
    // Starts from a blank work, so nothing of the previous line stays. After a failure it may be
    // partly filled and is not to be used.
    work = OpenAlexWork();
    State &s = *m_state;
    s.padded.assign(line);
    // simdjson may read up to SIMDJSON_PADDING bytes past the end of the text. The line is only a
    // view with no promise of such room behind it, hence the copy; the length passed on is still
    // that of the line.
    s.padded.resize(line.size() + SIMDJSON_PADDING, ' ');
    ondemand::document doc;
    // Success here does not mean that the whole line is valid: on-demand parsing finds many errors
    // only when it reaches them, which is why the loop below can fail as well.
    if (s.parser.iterate(s.padded.data(), line.size(), s.padded.size()).get(doc) != SUCCESS) {
        error = "not JSON";
        return false;
    }
    ondemand::object object;
    if (doc.get_object().get(object) != SUCCESS) {
        error = "not a JSON object";
        return false;
    }
    std::string_view bestPdf, primaryPdf;
    s.abstract.clear(); // what a line that failed left
    // Held until the loop ends, as the order of the members is not fixed.
    std::string titleCopy, displayCopy, bestCopy, primaryCopy, oaCopy;
    const auto fail = [&](const char *why) {
        error = why;
        return false;
    };
    for (auto field : object) {
        std::string_view key;
        if (field.unescaped_key().get(key) != SUCCESS)
            return fail("a member name is not valid");
        ondemand::value value;
        if (field.value().get(value) != SUCCESS)
            return fail("not JSON");
        if (key == "id") {
            work.id = OpenAlexWork::workNumber(textOf(value));
        } else if (key == "doi") {
            work.doi = DoiText::bare(textOf(value));
        } else if (key == "title") {
            titleCopy = textOf(value);
        } else if (key == "display_name") {
            displayCopy = textOf(value);
        } else if (key == "publication_year") {
            // Read as a number of any kind: 2020.0 is 2020, as the bridge reads it.
            double year = 0;
            // The range test keeps the conversion to an integer defined for huge numbers.
            if (value.get_double().get(year) == SUCCESS && year > -1e9 && year < 1e9)
                work.year = OpenAlexWorkRules::year(std::int64_t(year));
        } else if (key == "type") {
            work.type = OpenAlexWorkType::publicationType(textOf(value));
        } else if (key == "primary_location") {
            readLocation(value, work, primaryPdf, true);
            primaryCopy = primaryPdf;
        } else if (key == "best_oa_location") {
            readLocation(value, work, bestPdf, false);
            bestCopy = bestPdf;
        } else if (key == "open_access") {
            ondemand::object oa;
            if (value.get_object().get(oa) == SUCCESS) {
                for (auto member : oa) {
                    std::string_view k;
                    if (member.unescaped_key().get(k) == SUCCESS && k == "oa_url")
                        oaCopy = textOf(member.value());
                }
            }
        } else if (key == "authorships") {
            ondemand::array list;
            if (value.get_array().get(list) != SUCCESS)
                continue;
            for (auto item : list) {
                ondemand::object authorship;
                if (item.get_object().get(authorship) != SUCCESS)
                    continue;
                // Either name may come first, so both are gathered before authorName() gets them.
                std::string name, raw;
                for (auto member : authorship) {
                    std::string_view k;
                    if (member.unescaped_key().get(k) != SUCCESS)
                        continue;
                    if (k == "raw_author_name") {
                        raw = textOf(member.value());
                    } else if (k == "author") {
                        ondemand::object author;
                        if (member.value().get_object().get(author) != SUCCESS)
                            continue;
                        for (auto a : author) {
                            std::string_view ak;
                            if (a.unescaped_key().get(ak) == SUCCESS && ak == "display_name")
                                name = textOf(a.value());
                        }
                    }
                }
                OpenAlexWork::Person person = OpenAlexWorkRules::authorName(name, raw);
                // An authorship without a last name is left out, and later authors move up a
                // place.
                if (!person.lastName.empty())
                    work.authors.push_back(std::move(person));
            }
        } else if (key == "keywords") {
            ondemand::array list;
            if (value.get_array().get(list) != SUCCESS)
                continue;
            for (auto item : list) {
                ondemand::object keyword;
                if (item.get_object().get(keyword) != SUCCESS)
                    continue;
                for (auto member : keyword) {
                    std::string_view k;
                    if (member.unescaped_key().get(k) == SUCCESS && k == "display_name")
                        OpenAlexWorkRules::addKeyword(work.keywords, textOf(member.value()));
                }
            }
        } else if (key == "referenced_works") {
            ondemand::array list;
            if (value.get_array().get(list) != SUCCESS)
                continue;
            for (auto item : list) {
                std::string_view ref;
                if (item.get_string().get(ref) != SUCCESS)
                    continue;
                // 0 means no readable W number and is dropped; duplicates and the listed order
                // stay.
                if (const std::int64_t n = OpenAlexWork::workNumber(ref))
                    work.references.push_back(n);
            }
        } else if (key == "abstract_inverted_index") {
            ondemand::object index;
            if (value.get_object().get(index) != SUCCESS)
                continue;
            for (auto entry : index) {
                std::string_view word;
                if (entry.unescaped_key().get(word) != SUCCESS)
                    continue;
                // Entered before its positions, which are passed on without naming the word.
                s.abstract.addWord(word);
                ondemand::array positions;
                if (entry.value().get_array().get(positions) != SUCCESS)
                    continue;
                for (auto p : positions) {
                    std::int64_t position = 0;
                    if (p.get_int64().get(position) == SUCCESS)
                        s.abstract.addPosition(position);
                }
            }
        }
    }
    // Checked only now, because the id may stand anywhere in the object.
    if (work.id <= 0)
        return fail("no W id");
    work.title = !titleCopy.empty() ? std::move(titleCopy) : std::move(displayCopy);
    // Best location, then primary location, then oa_url: the same order of calls as in WorkMapper,
    // whatever order the line had.
    OpenAlexWorkRules::addUrl(work.fullVersionUrls, bestCopy);
    OpenAlexWorkRules::addUrl(work.fullVersionUrls, primaryCopy);
    OpenAlexWorkRules::addUrl(work.fullVersionUrls, oaCopy);
    work.abstract = s.abstract.take();
    return true;
}
