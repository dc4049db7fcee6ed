#pragma once

/** A common base of the processor and the parameter-bound editor components. */
class UIPropertiesSource
{
public:
    virtual ~UIPropertiesSource() = default;
};
