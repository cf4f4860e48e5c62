/*
 * Turns one parsed OpenAlex work into the Publication JSON that the service answers with. map()
 * reads the W id first and gives up without it; whatever else is missing, null or of the wrong
 * kind becomes an empty, zero or null value. The reads go through member(), textOf() and
 * integerOf(), which answer a wrong kind with a default, so the builders for venue, authors,
 * keywords and links hardly need checks of their own. No state passes from one call to the next.
 */
#include "substitute/openalex/WorkMapper.h"

#include "substitute/DoiText.h"
#include "substitute/InvertedAbstract.h"
#include "substitute/OpenAlexWorkRules.h"
#include "substitute/OpenAlexWorkType.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace
{
using Json = WorkMapper::Json;
using Input = nlohmann::json;

// The member when it is an object, else null: every path into a work may meet
// a null or a missing member.
const Input &member(const Input &object, const char *name)
{
    // A null that outlives the call, since a reference is returned. For a found member the
    // reference points into the caller's object, which must stay alive while it is used. Chained
    // calls work because a null passed back in is no object and gives null again.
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

// A float loses its fraction, so 12.7 gives 12; text, null and other kinds give 0.
std::int64_t integerOf(const Input &value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // A number past 64 bits has no integer to stand for it.
        const double number = value.get<double>();
        // The bounds lie just inside the 64-bit limits of about 9.22e18, because converting a
        // double beyond them is undefined.
        return number > -9.2e18 && number < 9.2e18 ? std::int64_t(number) : 0;
    }
    return 0;
}

// The venue and whether it is a conference; null for no venue.
Json venueOf(const Input &source, bool &conference)
{
    const std::string name = textOf(member(source, "display_name"));
    const OpenAlexWorkRules::Venue kind = OpenAlexWorkRules::venue(textOf(member(source, "type")), name);
    conference = kind == OpenAlexWorkRules::Venue::Conference;
    // conference is already set here and is false for no venue, so map() puts this null under
    // Journal and Conference alike.
    if (kind == OpenAlexWorkRules::Venue::None)
        return nullptr;
    Json venue = Json::object();
    venue["__type"] = conference ? AnswerJson::kConferenceType : AnswerJson::kJournalType;
    venue["CitationCount"] = 0;
    venue["EndYear"] = 0;
    venue["FullName"] = name;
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
        OpenAlexWorkRules::Name name = OpenAlexWorkRules::authorName(textOf(member(author, "display_name")),
                                                                     textOf(member(authorship, "raw_author_name")));
        // Places in the list can therefore differ from places in authorships.
        if (name.lastName.empty())
            continue; // nobody to name
        Json a = Json::object();
        a["__type"] = AnswerJson::kAuthorType;
        a["Affiliation"] = nullptr;
        a["CitationCount"] = 0;
        a["FirstName"] = std::move(name.firstName);
        a["GIndex"] = 0;
        a["HIndex"] = 0;
        a["HomepageURL"] = "";
        a["ID"] = WorkMapper::idNumber(textOf(member(author, "id")), 'A').value_or(0);
        a["LastName"] = std::move(name.lastName);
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
    std::vector<std::string> names;
    for (const Input &keyword : keywords)
        OpenAlexWorkRules::addKeyword(names, textOf(member(keyword, "display_name")));
    for (std::string &name : names) {
        Json k = Json::object();
        k["__type"] = AnswerJson::kKeywordType;
        k["CitationCount"] = 0;
        k["ID"] = 0; // OpenAlex keyword ids are words, not numbers
        k["Name"] = std::move(name);
        k["PublicationCount"] = 0;
        list.push_back(std::move(k));
    }
    return list;
}

Json urlsOf(const Input &work)
{
    std::vector<std::string> urls;
    // An absent or null location reaches addUrl() as an empty text, as the nested member() calls
    // give null all the way down.
    OpenAlexWorkRules::addUrl(urls, textOf(member(member(work, "best_oa_location"), "pdf_url")));
    OpenAlexWorkRules::addUrl(urls, textOf(member(member(work, "primary_location"), "pdf_url")));
    OpenAlexWorkRules::addUrl(urls, textOf(member(member(work, "open_access"), "oa_url")));
    return Json(urls);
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
    // from_chars stops at the first character that is no digit and reports a number past 64 bits
    // as an error, so both the end and the error are tested.
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
    if (error != std::errc() || end != id.data() + id.size() || number <= 0)
        return std::nullopt;
    return number;
}

std::string WorkMapper::abstractFrom(const Input &invertedIndex)
{
    if (!invertedIndex.is_object())
        return {};
    InvertedAbstract abstract;
    for (auto it = invertedIndex.begin(); it != invertedIndex.end(); ++it) {
        // The word goes in before its positions, because addPosition() is not told which word they
        // belong to.
        abstract.addWord(it.key());
        if (!it.value().is_array())
            continue;
        for (const Input &position : it.value()) {
            if (position.is_number_integer())
                abstract.addPosition(position.get<std::int64_t>());
        }
    }
    return abstract.take();
}

std::optional<WorkMapper::Mapped> WorkMapper::map(const Input &work)
{
    const auto id = idNumber(textOf(member(work, "id")), 'W');
    if (!id)
        return std::nullopt;
    bool conference = false;
    // This call also fills in conference, so it has to come before Conference and Journal are
    // chosen below. At most one of the two holds the venue.
    Json venue = venueOf(member(member(work, "primary_location"), "source"), conference);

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
    p["Year"] = OpenAlexWorkRules::year(integerOf(member(work, "publication_year")));
    return mapped;
}
