#pragma once
// The table of enterprise clients: the clients in the order they were added, and 1000 slots,
// slot k belonging to the client whose ClientId is FirstClientId + k (the window message
// through which the library announces that client's messages). Generic over the client so that
// it is tested without the library; the service uses ZVEntClientList (entclient_win32.h).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zv {

constexpr int32_t FirstClientId = 31024;
constexpr int SlotCount = 1000;

template <class Client>
class ZVEntClientTable {
public:
    // Makes a client (log on now: flag); by default Client(flag).
    using Factory = std::function<std::unique_ptr<Client>(bool logOnNow)>;

    explicit ZVEntClientTable(Factory factory = {}) : factory_(std::move(factory)) {
        slots_.fill(nullptr);
        Created = true;
    }
    // Deletes the clients from the last to the first.
    ~ZVEntClientTable() {
        while (!clients_.empty())
            clients_.pop_back();
    }
    ZVEntClientTable(const ZVEntClientTable&) = delete;
    ZVEntClientTable& operator=(const ZVEntClientTable&) = delete;

    // The new client, or null (and Full set) when every slot is taken.
    Client* AddClient(bool logOnNow) {
        int slot = FindFreeSlot();
        if (slot < 0) {
            Full = true;
            return nullptr;
        }
        std::unique_ptr<Client> client = factory_ ? factory_(logOnNow) : std::make_unique<Client>(logOnNow);
        if (!client)
            return nullptr;
        client->ClientId = FirstClientId + slot;
        Client* raw = client.get();
        slots_[static_cast<size_t>(slot)] = raw;
        clients_.push_back(std::move(client));
        Full = false;
        return raw;
    }

    // Removes and destroys the client at the position; false when there is none.
    bool DeleteClient(int position) {
        Client* client = GetClient(position);
        if (!client)
            return false;
        // The slot that holds this client, found by the client itself: a ClientId changed
        // since must not leave the slot pointing at a destroyed client.
        for (Client*& slot : slots_)
            if (slot == client)
                slot = nullptr;
        clients_.erase(clients_.begin() + position);
        return true;
    }

    // The lowest empty slot, or -1 when all are taken.
    int FindFreeSlot() const {
        for (int k = 0; k < SlotCount; ++k)
            if (!slots_[static_cast<size_t>(k)])
                return k;
        return -1;
    }

    // The client at the position, or null when the position is not below the count.
    Client* GetClient(int position) const {
        if (position < 0 || position >= Count())
            return nullptr;
        return clients_[static_cast<size_t>(position)].get();
    }
    // The client that owns a notification message number, or null.
    Client* ClientForMessage(uint32_t message) const {
        if (message < static_cast<uint32_t>(FirstClientId) ||
            message >= static_cast<uint32_t>(FirstClientId + SlotCount))
            return nullptr;
        return slots_[message - static_cast<uint32_t>(FirstClientId)];
    }

    int Count() const { return static_cast<int>(clients_.size()); }

    bool Full = false;
    bool Created = false;

private:
    Factory factory_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::array<Client*, SlotCount> slots_{};
};

} // namespace zv
