#pragma once
#include "filemanager.h"
#include <QPair>
#include <QVector>
#include <functional>
#include <vector>

// Referential modes of a relation.
namespace RefMode {
inline constexpr int None = 0;
inline constexpr int Clear = 1;
inline constexpr int Restrict = 2;
inline constexpr int Cascade = 3;
}

// The per-context relation object of one table: it opens and closes the
// table together with the tables it is related to, and carries out updates
// and deletes with their referential actions inside one transaction begun
// with a 2-second limit. Inserts go straight to the file manager.
class RelationManager {
public:
    struct Relation {
        RelationManager *other = nullptr;
        int updateMode = RefMode::None;
        int deleteMode = RefMode::None;
        int childKey = -1;                      // key of the other table used to reach its rows
        QVector<QPair<int, int>> links;         // (field of this table, field of the other)
    };

    explicit RelationManager(FileManager &file);
    virtual ~RelationManager();
    RelationManager(const RelationManager &) = delete;
    RelationManager &operator=(const RelationManager &) = delete;

    FileManager &file() { return *m_file; }
    Table &table() { return m_file->table(); }
    Record &rec() { return m_file->rec(); }

    // Relations are declared once, on the first open, by this function.
    void setDeclarer(std::function<void(RelationManager &)> declarer) { m_declarer = std::move(declarer); }
    void addRelation(const Relation &relation) { m_relations.push_back(relation); }
    const std::vector<Relation> &relations();

    // Opens (closes) the table and, once per call, every table reachable
    // through the relations.
    int open();
    int close();
    void setForcingOpen(bool on) { m_forcingOpen = on; }
    // No effect on SQL tables; kept for the callers that switch it.
    void setQuickScan(bool) {}

    int insert();
    int update(bool fromForm = false);
    // With ask, "Confirm Delete" first. fromForm gives "Record Delete Error"
    // the buttons Yes, No and Cancel; batch work gets Yes and No.
    int deleteRecord(bool ask, bool fromForm = false);
    // Removes a reserved row again (a new-posting form left unsaved).
    int cancelAutoInc();

    // A table whose writes carry work that must happen with them (running
    // balances, renumbering) gets one writer from its subsystem at start:
    // insert, update and the delete after the confirmation then go to it,
    // and it writes the row and everything that depends on it in one
    // transaction. It answers like the manager (Level) and shows the same
    // messages, except that a failed delete is left to the manager's "Record
    // Delete Error" question (the error on the context). A reservation's
    // release never goes to it.
    enum class Write { Insert, Update, Delete };
    using Writer = std::function<int(RelationManager &, Write, bool fromForm)>;
    static void setWriter(const TableDef &def, Writer writer);


private:
    int deleteOnce(bool fromForm, bool useWriter);
    void declare();
    void collect(std::vector<RelationManager *> &seen);
    // This manager and every one its cascades reach.
    std::vector<RelationManager *> involved();
    int openForRealAll();
    bool deleteChildren(RelationManager &parent);
    bool cascadeUpdate(const Record &before);
    bool forEachChild(const Relation &rel, const Record &parent,
                      const std::function<bool(RelationManager &child)> &visit);

    FileManager *m_file;
    std::function<void(RelationManager &)> m_declarer;
    std::vector<Relation> m_relations;
    bool m_declared = false;
    bool m_forcingOpen = false;
};

// Before another attempt at a change that was refused: the buffer becomes
// the row with this identity as the database holds it now, with the fields
// changed in mine (against base, the row as mine was read) applied, so that
// a save writes only those and never another station's change back. A
// field the row has meanwhile changed as well, to another value, keeps the
// row's value and is put in differing. Gone: the row was deleted (nothing
// is to be written); NotRead: it could not be read, and the buffer is mine
// again over base as the row as read, as at the first attempt.
enum class Reapplied { Ready, ChangedOnBothSides, Gone, NotRead };
Reapplied reapplyChanges(Table &t, qint64 id, const Record &base, const Record &mine, QVector<int> *differing);
