#pragma once
// The set-up the period windows' tests share: a region (RegionTest), a
// temporary directory that is the current directory during the test (the
// report catalogue, the list formats and window placements are read and
// written there), and the current datasett and the globals put back after.
#include "app/globals.h"
#include "closingfixture.h"
#include "app/windowdatasett.h"
#include "data/dictionary.h"
#include "support/regiondb.h"
#include <gtest/gtest.h>

class DirRegionTest : public TestSupport::RegionTest {
protected:
    // A subclass's SetUp calls this first and returns when IsSkipped() or
    // HasFatalFailure().
    void SetUp() override
    {
        RegionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.enter());
    }
    // A subclass's TearDown undoes its own set-up first, then calls this.
    void TearDown() override
    {
        WindowDatasett::reset();
        resetGlobals();
        dir.leave();
        RegionTest::TearDown();
    }

    // The datasett "Testkasse" with the table prefix T1; the caller sets
    // what else its test needs and makes it current.
    static Record testDatasett()
    {
        Record d(&tableDef(TableId::Datasett));
        d.setText(DAT::DATASETT, QStringLiteral("Testkasse"));
        d.setText(DAT::DATAFILE, QStringLiteral("T1"));
        return d;
    }

    TestSupport::CurrentTempDir dir;
};

// A DirRegionTest set up for a closing: the closing's four tables open and
// the region as ClosingFixture::setUpRegion makes it, its archive in the
// directory's "arkiv". A subclass's SetUp calls this first and returns when
// IsSkipped() or HasFatalFailure().
class ClosingRegionTest : public DirRegionTest {
protected:
    void SetUp() override
    {
        DirRegionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (TableId id : {TableId::Kassebok, TableId::Periode, TableId::Telleliste, TableId::Sammendrag})
            region->open(id);
        ClosingFixture::setUpRegion(dir.filePath(QStringLiteral("arkiv")), true);
    }
};
