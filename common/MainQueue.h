namespace corvane {
class MainQueue {
public:
    using Work = std::function<void()>;
    virtual ~MainQueue() = default;
    virtual void post(Work work) = 0;                    // on the main thread, later, in order
    virtual void postAfter(double seconds, Work work) = 0; // after `seconds` (<=0: as post)
    [[nodiscard]] virtual bool isCurrent() const = 0;    // true on the main thread
};
}
