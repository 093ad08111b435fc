/*
 * Adds what is known of the board's receiver to a reading, asking the board only while the answer
 * is still open or wanted every time.
 */
#include "board_receiver.h"

namespace syncwright {

void ReceiverReader::fill(VelkBoard *board, Reading &reading) {
    const bool ask = reads_ != ReceiverReads::Never && known_ != BoardReceiver::None && board != nullptr &&
                     (known_ == BoardReceiver::Unknown || reads_ == ReceiverReads::EveryReading);
    if (ask) {
        VelkSatInfo info{};
        const VelkStatus status = VELK_getSatInfo(board, &info);
        // Models without a receiver answer "not supported", and always will.
        if (status == VELK_NOT_SUPPORTED) known_ = BoardReceiver::None;
        if (status == VELK_SUCCESS) {
            known_ = BoardReceiver::Satellites;
            reading.satellitesTracked = info.tracked;
        }
    }
    // Other failures leave known_ unchanged, so an Unknown receiver is asked about again at the
    // next reading.
    reading.receiver = known_;
}

}  // namespace syncwright
