#pragma once

#include "chain/ArticleRecord.h"

#include <QtGlobal>

// The selector of one of the chain's three lists that the exports write.
namespace RefListSelection {

constexpr quint8 Pearls = 0;       // IsPearl
constexpr quint8 CitedByPearls = 1; // CitedByPearls.Linked
constexpr quint8 CitingPearls = 2;  // CitesPearls.Linked

// Looks at that one flag only; Suppressed is not consulted. Any other
// selector value selects nothing.
bool selects(quint8 RefList, const ArticleRecord &record);

} // namespace RefListSelection
