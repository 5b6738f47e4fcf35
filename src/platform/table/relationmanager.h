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


private:
    void declare();
    void collect(std::vector<RelationManager *> &seen);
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
