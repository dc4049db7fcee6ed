#include "PolledUpdate.h"

/** The shared timer; it exists while any PolledUpdate does. */
class PolledUpdate::Poller : private juce::Timer
{
public:
    static Poller* attach (PolledUpdate* update)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (instance == nullptr)
            instance = new Poller();

        instance->updates.add (update);
        return instance;
    }

    void detach (PolledUpdate* update)
    {
        const auto index = updates.indexOf (update);
        updates.remove (index);

        // Keep the walk of timerCallback on the next entry when one before it goes.
        if (index >= 0 && index <= position)
            --position;

        if (updates.isEmpty())
        {
            instance = nullptr;
            delete this;
        }
    }

private:
    Poller() { startTimer (intervalMilliseconds); }
    ~Poller() override { stopTimer(); }

    void timerCallback() override
    {
        // A callback may destroy other updates, or the last one and with it this poller.
        juce::WeakReference<Poller> self (this);

        for (position = 0; position < updates.size(); ++position)
        {
            updates.getUnchecked (position)->runIfPending();

            if (self == nullptr)
                return;
        }
    }

    juce::Array<PolledUpdate*> updates;
    int position = 0;
    static Poller* instance;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Poller)
};

PolledUpdate::Poller* PolledUpdate::Poller::instance = nullptr;

PolledUpdate::PolledUpdate (std::function<void()> f)
    : callback (std::move (f))
    , poller (Poller::attach (this))
{
}

PolledUpdate::~PolledUpdate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    poller->detach (this);
}

void PolledUpdate::runHereOrRequest() noexcept
{
    request();
    if (juce::MessageManager::existsAndIsCurrentThread())
        runIfPending();
}

void PolledUpdate::runIfPending()
{
    if (pending.exchange (false, std::memory_order_acq_rel) && callback != nullptr)
        callback();
}
