#include "countlist.h"
#include "data/tabledefs.h"
#include "platform/table/record.h"

namespace CountList {

const std::array<Denomination, 10> &denominations()
{
    static const std::array<Denomination, 10> rows = {{
        {TEL::KR_1000, TEL::KR_1000_BELOP, 100000},
        {TEL::KR_500, TEL::KR_500_BELOP, 50000},
        {TEL::KR_200, TEL::KR_200_BELOP, 20000},
        {TEL::KR_100, TEL::KR_100_BELOP, 10000},
        {TEL::KR_50, TEL::KR_50_BELOP, 5000},
        {TEL::KR_20, TEL::KR_20_BELOP, 2000},
        {TEL::KR_10, TEL::KR_10_BELOP, 1000},
        {TEL::KR_5, TEL::KR_5_BELOP, 500},
        {TEL::KR_1, TEL::KR_1_BELOP, 100},
        {TEL::KR_05, TEL::KR_05_BELOP, 50},
    }};
    return rows;
}

bool compute(Record &tel)
{
    for (int f : {int(TEL::UREG_BILAG), int(TEL::UTENLANDSK_VALUTA)})
        if (tel.num(f) < 0)
            tel.setNum(f, 0);
    Money sum;
    for (const Denomination &d : denominations()) {
        if (tel.num(d.count) < 0)
            tel.setNum(d.count, 0);
        const Money amount = Money::fromOre(tel.num(d.count) * d.pieceOre);
        tel.setMoney(d.amount, amount);
        sum += amount;
    }
    sum += tel.money(TEL::UREG_BILAG_BELOP);
    sum += tel.money(TEL::UTENLANDSK_VALUTA_BELOP);
    if (!sum.fitsField()) {
        tel.setMoney(TEL::SUM_TELLELISTE, Money());
        return false;
    }
    tel.setMoney(TEL::SUM_TELLELISTE, sum);
    return true;
}
}
