// A callback into the host that costs one indirect call. std::function passes
// its arguments by reference and tests for emptiness on every call; the memory
// callbacks run several times per DSP cycle, so they use this instead: a plain
// function and a context pointer, with any callable (a capturing lambda, a
// std::function) held behind the context when one is assigned. An empty
// callback throws std::bad_function_call, as std::function does.
#pragma once

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace DspCore {

template <typename Signature>
class HostCallback;

template <typename R, typename... Args>
class HostCallback<R(Args...)> {
public:
    using Function = R (*)(void* context, Args... args);

    HostCallback() = default;
    // Not owned: the host keeps the context alive while the callback is set.
    HostCallback(Function function, void* context) : invoke_(function), context_(context) {}
    template <typename F>
    requires(!std::same_as<std::decay_t<F>, HostCallback> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
        HostCallback(F&& f) {
        Hold(std::forward<F>(f));
    }

    HostCallback(const HostCallback& other)
        : invoke_(other.invoke_), context_(other.context_), clone_(other.clone_), destroy_(other.destroy_) {
        if (clone_) context_ = clone_(other.context_);
    }
    HostCallback(HostCallback&& other) noexcept
        : invoke_(std::exchange(other.invoke_, &Missing)), context_(std::exchange(other.context_, nullptr)),
          clone_(std::exchange(other.clone_, nullptr)), destroy_(std::exchange(other.destroy_, nullptr)) {}
    HostCallback& operator=(HostCallback other) noexcept {
        Swap(other);
        return *this;
    }
    ~HostCallback() {
        if (destroy_) destroy_(context_);
    }

    R operator()(Args... args) const { return invoke_(context_, args...); }
    explicit operator bool() const { return invoke_ != &Missing; }

    // The function and context as plain values, for a loop that keeps them
    // in host registers across its calls; valid while the callback is set.
    struct Bare {
        Function invoke;
        void* context;
        R operator()(Args... args) const { return invoke(context, args...); }
    };
    Bare Unwrapped() const { return {invoke_, context_}; }

private:
    template <typename F>
    void Hold(F&& f) {
        using Held = std::decay_t<F>;
        if constexpr (std::is_pointer_v<Held> || std::is_member_pointer_v<Held> ||
                      std::is_same_v<Held, std::function<R(Args...)>>) {
            if (!f) return; // an empty function stays an empty callback
        }
        context_ = new Held(std::forward<F>(f));
        invoke_ = [](void* c, Args... args) -> R { return std::invoke(*static_cast<Held*>(c), args...); };
        clone_ = [](const void* c) -> void* { return new Held(*static_cast<const Held*>(c)); };
        destroy_ = [](void* c) { delete static_cast<Held*>(c); };
    }
    void Swap(HostCallback& other) noexcept {
        std::swap(invoke_, other.invoke_);
        std::swap(context_, other.context_);
        std::swap(clone_, other.clone_);
        std::swap(destroy_, other.destroy_);
    }
    [[noreturn]] static R Missing(void*, Args...) { throw std::bad_function_call(); }

    Function invoke_ = &Missing;
    void* context_ = nullptr;
    void* (*clone_)(const void*) = nullptr;
    void (*destroy_)(void*) = nullptr;
};

} // namespace DspCore
