#pragma once
#include "platform/money.h"
#include <array>

class Record;

// The count list of a period (Telleliste): the notes and coins counted in
// the cash box, unregistered vouchers and foreign currency.
namespace CountList {

// One denomination row: its count field, its amount field and the value of
// one piece in øre.
struct Denomination {
    int count;
    int amount;
    qint64 pieceOre;
};
// The ten denominations, 1000 kroner first.
const std::array<Denomination, 10> &denominations();

// Computes the ten denomination amounts from their counts and the total
// TEL:SUM_TELLELISTE (the denomination amounts plus the unregistered
// vouchers' and the foreign currency's amounts; their counts do not count).
// A negative count is set to 0 first. Exact øre. False when the total does
// not fit an amount field (the free amounts are too large): the total is
// then set to 0, never left as it was.
bool compute(Record &tel);
}
