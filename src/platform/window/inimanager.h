#pragma once
#include <QString>
#include <optional>

class QWidget;

// Window placements, one section per procedure name with the keys
// "Maximize", "Minimize", "XPos", "YPos", "Width" and "Height", kept in a
// profile file.
class IniManager {
public:
    struct Placement {
        bool maximized = false;
        bool minimized = false;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Placement &) const = default;
    };

    // The file placements go to when init is given a blank name; its
    // directory is the one set here, else the current directory at init.
    static QString defaultFileName() { return QStringLiteral("Pollendravikt-vinduer.ini"); }

    // The process-wide manager.
    static IniManager &global();

    void setDefaultDirectory(const QString &directory);
    // Takes the file name now and keeps it: a later change of the variable
    // it came from changes nothing. A blank name gives our own placements
    // file. The name is made absolute at once, so a later change of the
    // current directory does not move the file.
    void init(const QString &fileName);
    // Forgets the file; fetch and update do nothing until init again.
    void kill();
    QString fileName() const { return m_fileName; }

    // The stored placement, or none when the section lacks one of the
    // position and size keys.
    std::optional<Placement> read(const QString &procedure) const;
    // Writes all six keys at once; false when the file could not be written.
    bool write(const QString &procedure, const Placement &placement);

    // Applies the stored placement to a window, if there is one; a position
    // that no longer lies on any screen is left to the window system.
    bool fetch(const QString &procedure, QWidget *window) const;
    // Stores the window's placement (its normal geometry when maximised or
    // minimised, so restoring it later gives the size it had).
    bool update(const QString &procedure, const QWidget *window);

private:
    QString m_defaultDirectory;
    QString m_fileName;
};
