#pragma once

#include <atomic>
#include <utility>

namespace tqconv
{
/** An object that lives in a pool: when its last counted reference goes, it is handed back to
    its pool (returnToPool) rather than deleted. */
class PoolableObject
{
public:
    virtual ~PoolableObject() = default;
    virtual void returnToPool() = 0;

    void incReferenceCount() noexcept { ++referenceCount; }

    void decReferenceCount() noexcept
    {
        if (--referenceCount == 0)
            returnToPool();
    }

    int getReferenceCount() const noexcept { return referenceCount.load(); }

private:
    std::atomic<int> referenceCount { 0 };
};

/** A counted reference to a pooled object. */
template <typename ObjectType>
class PoolReference
{
public:
    PoolReference() noexcept = default;

    PoolReference (ObjectType* o) noexcept : object (o)
    {
        if (object != nullptr)
            object->incReferenceCount();
    }

    PoolReference (const PoolReference& other) noexcept : PoolReference (other.object) {}

    PoolReference (PoolReference&& other) noexcept : object (std::exchange (other.object, nullptr)) {}

    PoolReference& operator= (const PoolReference& other) noexcept
    {
        PoolReference copy (other);
        std::swap (object, copy.object);
        return *this;
    }

    PoolReference& operator= (PoolReference&& other) noexcept
    {
        PoolReference moved (std::move (other));
        std::swap (object, moved.object);
        return *this;
    }

    ~PoolReference() { reset(); }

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
} // namespace tqconv
