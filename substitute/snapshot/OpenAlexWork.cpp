#include "substitute/snapshot/OpenAlexWork.h"

#include "substitute/DoiText.h"
#include "substitute/OpenAlexWorkType.h"
#include "substitute/corpus/CorpusSchema.h"

#include <simdjson.h>

#include <algorithm>
#include <utility>

using namespace simdjson;

namespace
{
// An abstract of more words than this is damage, not text.
constexpr std::size_t kMaximumAbstractWords = 100000;

// A string member's text; empty for null or any other kind of value.
std::string_view textOf(ondemand::value value)
{
    std::string_view text;
    if (value.get_string().get(text) != SUCCESS)
        return {};
    return text;
}

void addUrl(std::vector<std::string> &urls, std::string_view url)
{
    if (!url.empty() && std::find(urls.begin(), urls.end(), url) == urls.end())
        urls.emplace_back(url);
}

// A location's pdf_url and, for the primary location, its source.
void readLocation(ondemand::value value, OpenAlexWork &work, std::string_view &pdfUrl, bool withSource)
{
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
            if (!name.empty()) {
                work.venueName = std::string(name);
                work.venueKind = type == "conference" ? CorpusSchema::conferenceKind : CorpusSchema::journalKind;
            }
        }
    }
}
} // namespace

struct OpenAlexWorkParser::State
{
    ondemand::parser parser;
    std::string padded;
    std::string wordText; // the words' unescaped texts, kept while the abstract is built
    std::vector<std::pair<std::size_t, std::size_t>> wordSpans; // into wordText, one per position listed
    std::vector<std::int64_t> wordPositions;
    std::vector<std::size_t> order, positionStart;
};

OpenAlexWorkParser::OpenAlexWorkParser()
    : m_state(std::make_unique<State>())
{
}

OpenAlexWorkParser::~OpenAlexWorkParser() = default;

OpenAlexWork::Person OpenAlexWork::splitName(std::string_view name)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!name.empty() && blank(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && blank(name.back()))
        name.remove_suffix(1);
    const std::size_t last = name.find_last_of(" \t");
    if (last == std::string_view::npos)
        return {std::string(name), {}};
    std::string_view first = name.substr(0, last);
    while (!first.empty() && blank(first.back()))
        first.remove_suffix(1);
    return {std::string(name.substr(last + 1)), std::string(first)};
}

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
    work = OpenAlexWork();
    State &s = *m_state;
    s.padded.assign(line);
    s.padded.resize(line.size() + SIMDJSON_PADDING, ' ');
    ondemand::document doc;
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
    s.wordText.clear();
    std::vector<std::pair<std::size_t, std::size_t>> &wordSpans = s.wordSpans;
    std::vector<std::int64_t> &wordPositions = s.wordPositions;
    wordSpans.clear();
    wordPositions.clear();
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
            std::int64_t year = 0;
            if (value.get_int64().get(year) == SUCCESS && year > 0 && year < 10000)
                work.year = int(year);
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
                const OpenAlexWork::Person person = OpenAlexWork::splitName(name.empty() ? raw : name);
                if (!person.lastName.empty())
                    work.authors.push_back(person);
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
                    if (member.unescaped_key().get(k) == SUCCESS && k == "display_name") {
                        const std::string_view name = textOf(member.value());
                        if (!name.empty()
                            && std::find(work.keywords.begin(), work.keywords.end(), name) == work.keywords.end())
                            work.keywords.emplace_back(name);
                    }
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
                const std::size_t at = s.wordText.size();
                s.wordText += word;
                ondemand::array positions;
                if (entry.value().get_array().get(positions) != SUCCESS)
                    continue;
                for (auto p : positions) {
                    std::int64_t position = 0;
                    if (p.get_int64().get(position) != SUCCESS || position < 0)
                        continue;
                    if (wordPositions.size() >= kMaximumAbstractWords)
                        break;
                    wordPositions.push_back(position);
                    wordSpans.emplace_back(at, word.size());
                }
            }
        }
    }
    if (work.id <= 0)
        return fail("no W id");
    work.title = !titleCopy.empty() ? std::move(titleCopy) : std::move(displayCopy);
    addUrl(work.fullVersionUrls, bestCopy);
    addUrl(work.fullVersionUrls, primaryCopy);
    addUrl(work.fullVersionUrls, oaCopy);
    if (!wordPositions.empty()) {
        // The words by position, those of one position in the order read.
        // Positions run from 0 without many gaps, so a count of each
        // position places every word; sparse ones are sorted.
        std::vector<std::size_t> &order = s.order;
        order.resize(wordPositions.size());
        const auto last = std::size_t(*std::max_element(wordPositions.begin(), wordPositions.end()));
        if (last < 4 * wordPositions.size() + 64) {
            std::vector<std::size_t> &next = s.positionStart;
            next.assign(last + 2, 0);
            for (const std::int64_t p : wordPositions)
                ++next[std::size_t(p) + 1];
            for (std::size_t p = 1; p < next.size(); ++p)
                next[p] += next[p - 1];
            for (std::size_t i = 0; i < wordPositions.size(); ++i)
                order[next[std::size_t(wordPositions[i])]++] = i;
        } else {
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return wordPositions[a] < wordPositions[b]; });
        }
        for (std::size_t i : order) {
            if (!work.abstract.empty())
                work.abstract += ' ';
            work.abstract.append(s.wordText, wordSpans[i].first, wordSpans[i].second);
        }
    }
    return true;
}
