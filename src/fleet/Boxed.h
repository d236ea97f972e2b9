#pragma once
// An optional value kept on the heap: used as std::optional is, but only the size of a pointer
// while empty. For what most of a fleet's results lack, such as a read's twelve values where
// the clock never answered: a million targets cost a pointer each, not the whole set each.

#include <memory>
#include <optional>
#include <utility>

namespace fleet {

template <typename T>
class Boxed {
  public:
    Boxed() = default;
    Boxed(std::nullopt_t) {}
    Boxed(const T& value) : p_(std::make_unique<T>(value)) {}
    Boxed(T&& value) : p_(std::make_unique<T>(std::move(value))) {}
    Boxed(const std::optional<T>& value) {
        if (value) p_ = std::make_unique<T>(*value);
    }
    Boxed(const Boxed& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other) {
        if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    ~Boxed() = default;

    explicit operator bool() const { return p_ != nullptr; }
    bool has_value() const { return p_ != nullptr; }
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    const T& value() const {
        if (!p_) throw std::bad_optional_access();
        return *p_;
    }
    void reset() { p_.reset(); }
    template <typename... Args>
    T& emplace(Args&&... args) {
        p_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *p_;
    }
    operator std::optional<T>() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }

    bool operator==(const Boxed& other) const {
        return p_ ? other.p_ && *p_ == *other.p_ : !other.p_;
    }
    bool operator==(std::nullopt_t) const { return !p_; }
    bool operator==(const T& other) const { return p_ && *p_ == other; }

  private:
    std::unique_ptr<T> p_;
};

}  // namespace fleet
