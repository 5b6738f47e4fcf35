#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

class SqlSession;

// Per-context state owned by another layer (the table managers, a window
// folder's own per-context flags). Each layer derives its own kind and
// reaches it through ThreadContext::ext<T>().
class ContextExtension {
public:
    virtual ~ContextExtension() = default;
};

// What the program's design gives each window thread: request and response
// bytes, the rights level, the last table error, the procedure name for the
// error manager, a database session and the per-context data of other
// layers. All contexts live on the GUI thread; the one that runs program
// code at the moment is ThreadContext::current().
class ThreadContext {
public:
    enum Request : quint8 { NoRequest = 0, InsertRecord = 1, ChangeRecord = 2, DeleteRecord = 3,
                            SelectRecord = 4, ViewRecord = 6, SaveRecord = 7 };
    enum Response : quint8 { NoResponse = 0, RequestCompleted = 1, RequestCancelled = 2 };

    // Makes a context with the given thread number (1 is the program's first).
    explicit ThreadContext(int number);
    ~ThreadContext();
    ThreadContext(const ThreadContext &) = delete;
    ThreadContext &operator=(const ThreadContext &) = delete;

    int number() const { return m_number; }

    // The context whose program code runs now. There is always one once the
    // program (or a test) has made its first context.
    static ThreadContext &current();
    static ThreadContext *currentOrNull();

    // Thread start and end: start runs the registered start hooks (skipped
    // for context 1, whose managers the start-up code makes itself); end runs
    // the end hooks for every context and then drops the extensions.
    void start();
    void end();
    bool started() const { return m_started; }

    using Hook = std::function<void(ThreadContext &)>;
    static void addStartHook(Hook hook);
    static void addEndHook(Hook hook);
    static void clearHooks();

    // ThreadRequest, ThreadResponse, ThreadVcrRequest
    quint8 request = 0;
    quint8 response = 0;
    quint8 vcrRequest = 0;
    // GLO:RETTIGHET of the window running on this context
    quint8 rights = 0;
    // ThreadLock: mode 0 takes part in the process lock; held while running.
    quint8 lockMode = 0;
    bool lockHeld = false;

    // The last table error of this context: code 0 and a blank text after a
    // successful operation.
    int errorCode() const { return m_errorCode; }
    QString errorText() const { return m_errorText; }
    bool hasError() const { return m_errorCode != 0; }
    void setError(int code, const QString &text);
    void clearError();

    // Procedure name registered with the error manager for this context.
    QString procedureName;

    // The database session of this context (connected on first use).
    SqlSession &session();

    template <class T> T *find()
    {
        auto it = m_ext.find(std::type_index(typeid(T)));
        return it == m_ext.end() ? nullptr : static_cast<T *>(it->second.get());
    }
    template <class T> T &ext()
    {
        if (T *t = find<T>())
            return *t;
        auto p = std::make_unique<T>();
        T *raw = p.get();
        m_ext.emplace(std::type_index(typeid(T)), std::move(p));
        m_extOrder.push_back(std::type_index(typeid(T)));
        return *raw;
    }
    template <class T> void dropExt()
    {
        m_ext.erase(std::type_index(typeid(T)));
        std::erase(m_extOrder, std::type_index(typeid(T)));
    }

private:
    friend class ContextScope;
    int m_number;
    bool m_started = false;
    int m_errorCode = 0;
    QString m_errorText;
    std::unique_ptr<SqlSession> m_session;
    std::map<std::type_index, std::unique_ptr<ContextExtension>> m_ext;
    std::vector<std::type_index> m_extOrder;
};

// Makes a context current for the lifetime of the scope, then restores the
// one before it. Window dispatch wraps each event in one.
class ContextScope {
public:
    explicit ContextScope(ThreadContext &ctx);
    ~ContextScope();
    ContextScope(const ContextScope &) = delete;
    ContextScope &operator=(const ContextScope &) = delete;

private:
    ThreadContext *m_previous;
};

// The current context's error code: 0 after an operation that succeeded.
inline int err() { return ThreadContext::current().errorCode(); }
