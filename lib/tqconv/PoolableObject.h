#pragma once

#include <atomic>
#include <utility>

namespace tqconv
{
/** An object that lives in a pool: when its last counted reference goes, it is handed back to its
    pool (returnToPool) instead of being deleted. Counting is atomic, so references may be taken
    and dropped on several threads. */
class PoolableObject
{
public:
    virtual ~PoolableObject() = default;

    /** Called when the last reference goes. */
    virtual void returnToPool() = 0;

    void incReferenceCount() noexcept { referenceCount.fetch_add (1, std::memory_order_relaxed); }

    void decReferenceCount() noexcept
    {
        if (referenceCount.fetch_sub (1, std::memory_order_acq_rel) == 1)
            returnToPool();
    }

    int getReferenceCount() const noexcept { return referenceCount.load (std::memory_order_acquire); }

    /** A counted reference to a pooled object of type ObjectType. */
    template <typename ObjectType>
    class Ref
    {
    public:
        Ref() noexcept = default;

        Ref (ObjectType* o) noexcept
            : object (o)
        {
            if (object != nullptr)
                object->incReferenceCount();
        }

        Ref (const Ref& other) noexcept
            : Ref (other.object)
        {
        }

        Ref (Ref&& other) noexcept
            : object (std::exchange (other.object, nullptr))
        {
        }

        Ref& operator= (const Ref& other) noexcept
        {
            Ref copy (other);
            std::swap (object, copy.object);
            return *this;
        }

        Ref& operator= (Ref&& other) noexcept
        {
            Ref moved (std::move (other));
            std::swap (object, moved.object);
            return *this;
        }

        ~Ref() { reset(); }

        void reset() noexcept
        {
            if (auto* o = std::exchange (object, nullptr))
                o->decReferenceCount();
        }

        ObjectType* get() const noexcept { return object; }
        ObjectType* operator->() const noexcept { return object; }
        ObjectType& operator*() const noexcept { return *object; }
        explicit operator bool() const noexcept { return object != nullptr; }

    private:
        ObjectType* object = nullptr;
    };

private:
    std::atomic<int> referenceCount { 0 };
};
} // namespace tqconv
