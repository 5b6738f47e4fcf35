#pragma once
#include "data/tabledefs.h"
#include <QString>

struct Globals;

// The five master-data lists: each keeps one table of codes and texts,
// keyed uniquely on the code. What differs between them is this table.
enum class MasterList { Hovedbokkonto, Koststed, Prosjekt, Formaal, Kappost };
inline constexpr int MasterListCount = 5;

struct MasterListInfo {
    MasterList list;
    QString procedure;        // "BrowHovedbokkonto"
    TableId table;
    int codeField;            // K_H::HOVEDBOKKONTO, ...
    int textField;            // K_H::TEKST, ...
    int key;                  // the unique key on the code
    QString caption;          // window caption, also the help topic
    // Title set on opening: blank keeps the caption; with datasettInTitle
    // the title is caption + " [" + datasett + "]".
    QString title;
    bool datasettInTitle;
    QString codeHeader;       // "Konto", ...
    QString rightsName;       // rights table name for HentRettighet
    QString Globals::*filter; // the list's process-wide filter text
    QString lesInnText;       // "Les inn" or "Lesinn"
    bool lesInnAtEveryLevel;  // else shown from level 4
    QString lesInnSettingsWindow;   // where the import directory is set
    // Import: routine name, default file, whether the directory is the
    // region's archive directory (else the datasett's), the "*" rule, and
    // whether the stored-row count goes on from the previous import of the
    // same window (else it starts at zero for every import).
    QString importRoutine;
    QString defaultFile;      // "Hovedbokkonto.sdv"
    bool regionDirectory;
    bool starRule;
    bool countContinues;
};

const MasterListInfo &masterList(MasterList list);

// A row of a list is stored only with a code: "Konto må fylles ut!" and so
// on, after the list's code column.
QString blankCodeRefusedText(const MasterListInfo &info);
