#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Stable integer IDs, derived from the sources' own identifiers so that an ID
// means the same paper after every import. ACL Anthology ids map below
// 300,000,000 (letter, year, number, suffix: J93-2004 is 109320040);
// Semantic Scholar corpus ids are offset by 1,000,000,000.
namespace PublicationId
{

constexpr std::int64_t semanticScholarOffset = 1'000'000'000;

std::optional<std::int64_t> fromAanId(const QString &aanId);
std::int64_t fromSemanticScholarCorpusId(std::int64_t corpusId);

} // namespace PublicationId
