/*
 * Sorts a work's type into three numbers by looking it up in two fixed word lists, papers before
 * books.
 */
#include "substitute/OpenAlexWorkType.h"

#include <algorithm>
#include <iterator>

int OpenAlexWorkType::publicationType(std::string_view openAlexType)
{
    static constexpr std::string_view papers[] = {"article", "preprint", "review", "letter", "editorial",
                                                  "erratum", "report", "dissertation", "proceedings-article",
                                                  "journal-article", "peer-review", "standard", "posted-content",
                                                  "retraction"};
    static constexpr std::string_view books[] = {"book", "book-chapter", "monograph", "edited-book",
                                                 "reference-entry", "reference-book", "book-section", "book-part"};
    // Whole words in exact letter case: "article" is 1 and "book-chapter" 2, while "Article" or an
    // empty type falls through to 0.
    if (std::find(std::begin(papers), std::end(papers), openAlexType) != std::end(papers))
        return 1;
    if (std::find(std::begin(books), std::end(books), openAlexType) != std::end(books))
        return 2;
    return 0;
}
