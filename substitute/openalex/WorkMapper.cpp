#include "substitute/openalex/WorkMapper.h"

#include "substitute/DoiText.h"
#include "substitute/OpenAlexWorkType.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <vector>

namespace
{
using Json = WorkMapper::Json;
using Input = nlohmann::json;

// The member when it is an object, else null: every path into a work may meet
// a null or a missing member.
const Input &member(const Input &object, const char *name)
{
    static const Input none;
    if (!object.is_object())
        return none;
    const auto it = object.find(name);
    return it == object.end() ? none : *it;
}

std::string textOf(const Input &value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

std::int64_t integerOf(const Input &value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // A number past 64 bits has no integer to stand for it.
        const double number = value.get<double>();
        return number > -9.2e18 && number < 9.2e18 ? std::int64_t(number) : 0;
    }
    return 0;
}

std::string trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

Json venueOf(const Input &source)
{
    if (!source.is_object())
        return nullptr;
    const bool conference = textOf(member(source, "type")) == "conference";
    Json venue = Json::object();
    venue["__type"] = conference ? AnswerJson::kConferenceType : AnswerJson::kJournalType;
    venue["CitationCount"] = 0;
    venue["EndYear"] = 0;
    venue["FullName"] = textOf(member(source, "display_name"));
    venue["HomepageURL"] = "";
    venue["ID"] = WorkMapper::idNumber(textOf(member(source, "id")), 'S').value_or(0);
    venue["PublicationCount"] = 0;
    venue["ShortName"] = "";
    venue["StartYear"] = 0;
    return venue;
}

Json authorsOf(const Input &authorships)
{
    Json list = Json::array();
    if (!authorships.is_array())
        return list;
    for (const Input &authorship : authorships) {
        const Input &author = member(authorship, "author");
        std::string name = trimmed(textOf(member(author, "display_name")));
        if (name.empty())
            name = trimmed(textOf(member(authorship, "raw_author_name")));
        if (name.empty())
            continue; // nobody to name
        const auto [first, last] = WorkMapper::splitName(name);
        Json a = Json::object();
        a["__type"] = AnswerJson::kAuthorType;
        a["Affiliation"] = nullptr;
        a["CitationCount"] = 0;
        a["FirstName"] = first;
        a["GIndex"] = 0;
        a["HIndex"] = 0;
        a["HomepageURL"] = "";
        a["ID"] = WorkMapper::idNumber(textOf(member(author, "id")), 'A').value_or(0);
        a["LastName"] = last;
        a["MiddleName"] = "";
        a["NativeName"] = "";
        a["PublicationCount"] = 0;
        a["ResearchInterestDomain"] = nullptr;
        list.push_back(std::move(a));
    }
    return list;
}

Json keywordsOf(const Input &keywords)
{
    Json list = Json::array();
    if (!keywords.is_array())
        return list;
    for (const Input &keyword : keywords) {
        const std::string name = textOf(member(keyword, "display_name"));
        if (name.empty())
            continue;
        Json k = Json::object();
        k["__type"] = AnswerJson::kKeywordType;
        k["CitationCount"] = 0;
        k["ID"] = 0; // OpenAlex keyword ids are words, not numbers
        k["Name"] = name;
        k["PublicationCount"] = 0;
        list.push_back(std::move(k));
    }
    return list;
}

Json urlsOf(const Input &work)
{
    Json urls = Json::array();
    const std::string candidates[] = {textOf(member(member(work, "best_oa_location"), "pdf_url")),
                                      textOf(member(member(work, "primary_location"), "pdf_url")),
                                      textOf(member(member(work, "open_access"), "oa_url"))};
    std::vector<std::string> seen;
    for (const std::string &url : candidates) {
        if (url.empty() || std::find(seen.begin(), seen.end(), url) != seen.end())
            continue;
        seen.push_back(url);
        urls.push_back(url);
    }
    return urls;
}
} // namespace

std::optional<std::int64_t> WorkMapper::idNumber(std::string_view id, char letter)
{
    const std::size_t slash = id.rfind('/');
    if (slash != std::string_view::npos)
        id.remove_prefix(slash + 1);
    if (id.size() < 2 || std::toupper(static_cast<unsigned char>(id.front())) != letter)
        return std::nullopt;
    id.remove_prefix(1);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
    if (error != std::errc() || end != id.data() + id.size() || number <= 0)
        return std::nullopt;
    return number;
}

std::string WorkMapper::abstractFrom(const Input &invertedIndex)
{
    if (!invertedIndex.is_object())
        return {};
    std::map<std::int64_t, std::string> words;
    for (auto it = invertedIndex.begin(); it != invertedIndex.end(); ++it) {
        if (!it.value().is_array())
            continue;
        for (const Input &position : it.value()) {
            if (position.is_number_integer())
                words.emplace(position.get<std::int64_t>(), it.key()); // the first word at a position stays
        }
    }
    std::string text;
    for (const auto &[position, word] : words) {
        if (!text.empty())
            text.push_back(' ');
        text.append(word);
    }
    return text;
}

std::pair<std::string, std::string> WorkMapper::splitName(std::string_view name)
{
    const std::string whole = trimmed(name);
    const std::size_t blank = whole.find_last_of(' ');
    if (blank == std::string::npos)
        return {std::string(), whole};
    return {trimmed(std::string_view(whole).substr(0, blank)), whole.substr(blank + 1)};
}

std::optional<WorkMapper::Mapped> WorkMapper::map(const Input &work)
{
    const auto id = idNumber(textOf(member(work, "id")), 'W');
    if (!id)
        return std::nullopt;
    const Input &source = member(member(work, "primary_location"), "source");
    Json venue = venueOf(source);
    const bool conference = venue.is_object() && venue["__type"] == AnswerJson::kConferenceType;

    std::string title = textOf(member(work, "title"));
    if (title.empty())
        title = textOf(member(work, "display_name"));
    const std::string doi = DoiText::bare(textOf(member(work, "doi")));

    Mapped mapped;
    mapped.id = *id;
    mapped.citationCount = integerOf(member(work, "cited_by_count"));
    mapped.referenceCount = integerOf(member(work, "referenced_works_count"));
    Json &p = mapped.publication;
    p = Json::object();
    p["__type"] = AnswerJson::kPublicationType;
    p["Abstract"] = abstractFrom(member(work, "abstract_inverted_index"));
    p["Author"] = authorsOf(member(work, "authorships"));
    p["CitationCount"] = mapped.citationCount;
    p["Conference"] = conference ? venue : Json(nullptr);
    p["DOI"] = doi;
    p["FullVersionURL"] = urlsOf(work);
    p["ID"] = *id;
    p["Journal"] = conference ? Json(nullptr) : venue;
    p["Keyword"] = keywordsOf(member(work, "keywords"));
    p["ReferenceCount"] = mapped.referenceCount;
    p["Title"] = title;
    p["Type"] = OpenAlexWorkType::publicationType(textOf(member(work, "type")));
    p["Year"] = integerOf(member(work, "publication_year"));
    return mapped;
}
