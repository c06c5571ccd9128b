#include "PocketSphinxRecognizer.h"
#include "SharedLanguageModel.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <mutex>

#include <cmn.h>
#include <err.h>
#include <feat.h>
#include <malloc.h>
#include <pocketsphinx.h>

namespace VocalithServer
{
namespace
{
using FClock = std::chrono::steady_clock;

/** One decoder and the language model it shares with others; every call into it holds Lock(). */
class FDecoder
{
public:
	FDecoder(ps_decoder_t* InDecoder, std::shared_ptr<FSharedLanguageModel> InModel, size_t InModelSlot)
		: Decoder(InDecoder), Model(std::move(InModel)), ModelSlot(InModelSlot)
	{
	}
	FDecoder(const FDecoder&) = delete;
	FDecoder& operator=(const FDecoder&) = delete;
	~FDecoder()
	{
		// Freeing the search gives the shared model back, which counts its users without a lock.
		std::lock_guard Guard(Model->GetLock());
		ps_free(Decoder);
	}

	ps_decoder_t* Get() const { return Decoder; }
	std::unique_lock<std::mutex> Lock() const { return std::unique_lock(Model->GetLock()); }
	size_t GetModelSlot() const { return ModelSlot; }

private:
	ps_decoder_t* Decoder = nullptr;
	std::shared_ptr<FSharedLanguageModel> Model;
	size_t ModelSlot = 0;
};

using FDecoderPtr = std::unique_ptr<FDecoder>;

class FDecoderPool;

/** Exclusive use of one decoder; gives it back to the pool when destroyed. */
class FDecoderLease
{
public:
	FDecoderLease(std::shared_ptr<FDecoderPool> InPool, FDecoderPtr InDecoder, bool bInStream)
		: Pool(std::move(InPool)), Decoder(std::move(InDecoder)), bStream(bInStream)
	{
	}
	FDecoderLease(FDecoderLease&&) = default;
	FDecoderLease& operator=(FDecoderLease&&) = delete;
	~FDecoderLease();

	ps_decoder_t* Get() const { return Decoder->Get(); }
	std::unique_lock<std::mutex> Lock() const { return Decoder->Lock(); }

private:
	std::shared_ptr<FDecoderPool> Pool;
	FDecoderPtr Decoder;
	bool bStream = false;
};

/** A decoder, or none: it could not be made, or (bBusy) none came free within the request's wait. */
struct FLeaseOutcome
{
	std::optional<FDecoderLease> Lease;
	bool bBusy = false;
};

using FLeaseHandler = std::function<void(FLeaseOutcome Outcome)>;

/** A request waiting for a decoder, with the timer that ends its wait. */
struct FWaitingRequest
{
	uint64_t Ticket = 0;
	FLeaseHandler OnLease;
	std::unique_ptr<boost::asio::steady_timer> Deadline;
};

/** A decoder waiting for work, and since when. */
struct FIdleDecoder
{
	FDecoderPtr Decoder;
	FClock::time_point Since;
};

/** A language model copy while any decoder holds it. */
struct FLoadedModel
{
	std::mutex Lock;
	std::weak_ptr<FSharedLanguageModel> Model;
};

/** One copy of the language model: the decoders made over it, and how many of them are at work. */
struct FModelSlot
{
	int Decoders = 0;
	int Leased = 0;
};

class FDecoderPool : public std::enable_shared_from_this<FDecoderPool>
{
public:
	FDecoderPool(const FPocketSphinxSettings& InSettings, boost::asio::any_io_executor InWorkers, boost::asio::any_io_executor InRequestWorkers)
		: Settings(InSettings), Workers(std::move(InWorkers)), RequestWorkers(std::move(InRequestWorkers)), IdleTimer(std::make_unique<boost::asio::steady_timer>(Workers)), LoadedModels(static_cast<size_t>(std::max(1, Settings.LanguageModelCopies)))
	{
	}

	/**
	 * A decoder for a stream (bStream) or for one whole request; streams never take the last
	 * RequestReserve decoders. A request's Work cancelled before a decoder is made for it makes none.
	 */
	void Acquire(bool bStream, FLeaseHandler OnLease, std::shared_ptr<FRequestWork> Work = nullptr)
	{
		std::unique_lock Lock(Mutex);
		if (bClosed)
		{
			return;
		}
		const bool bAllowed = !bStream || StreamLeases < GetStreamLimit();
		if (bAllowed && !Free.empty())
		{
			FDecoderPtr Decoder = TakeIdleDecoder();
			StreamLeases += bStream ? 1 : 0;
			Lock.unlock();
			Deliver(std::move(OnLease), std::move(Decoder), bStream);
			return;
		}
		if (bAllowed && Created < Settings.MaxDecoders)
		{
			++Created;
			StreamLeases += bStream ? 1 : 0;
			const size_t Slot = ChooseModelSlot();
			++ModelSlots[Slot].Decoders;
			++ModelSlots[Slot].Leased;
			Lock.unlock();
			// Loading the models takes a good part of a second: do it on a worker.
			boost::asio::post(GetExecutor(bStream), [Self = shared_from_this(), OnLease = std::move(OnLease), bStream, Slot, Work = std::move(Work)]() mutable
				{
					if (IsCancelled(Work))
					{
						Self->ForgetUnmadeDecoder(bStream, Slot);
						OnLease({});
						return;
					}
					FDecoderPtr Decoder = Self->CreateDecoder(Slot);
					if (!Decoder)
					{
						Self->ForgetFailedDecoder(bStream, Slot);
						OnLease({});
						return;
					}
					Self->MarkDecoderMade();
					OnLease({FDecoderLease(Self, std::move(Decoder), bStream)});
				});
			return;
		}
		if (bStream)
		{
			StreamsWaiting.push_back(std::move(OnLease));
			return;
		}
		WaitForDecoder(std::move(OnLease));
	}

	void Release(FDecoderPtr Decoder, bool bStream)
	{
		std::unique_lock Lock(Mutex);
		StreamLeases -= bStream ? 1 : 0;
		--ModelSlots[Decoder->GetModelSlot()].Leased;
		bool bToStream = false;
		FLeaseHandler Next = TakeNextWaiting(bToStream);
		if (!Next)
		{
			Free.push_back({std::move(Decoder), FClock::now()});
			std::vector<FDecoderPtr> Surplus = TakeSurplus();
			Lock.unlock();
			FreeDecoders(std::move(Surplus));
			return;
		}
		StreamLeases += bToStream ? 1 : 0;
		++ModelSlots[Decoder->GetModelSlot()].Leased;
		Lock.unlock();
		Deliver(std::move(Next), std::move(Decoder), bToStream);
	}

	/**
	 * Stops handing out decoders: the worker executor may be gone after this. Work still
	 * waiting is dropped; leases given back later simply keep their decoder until the pool ends.
	 */
	void Close()
	{
		std::deque<FWaitingRequest> DroppedRequests;
		std::deque<FLeaseHandler> DroppedStreams;
		std::unique_ptr<boost::asio::steady_timer> DroppedTimer;
		{
			std::lock_guard Lock(Mutex);
			bClosed = true;
			DroppedRequests.swap(RequestsWaiting);
			DroppedStreams.swap(StreamsWaiting);
			DroppedTimer = std::move(IdleTimer);
		}
	}

	FRecognizerHealth GetHealth() const
	{
		std::lock_guard Lock(Mutex);
		const int Idle = static_cast<int>(Free.size());
		return {Created - Idle, Idle, bLastMakeFailed ? "recognition decoders cannot be made (the last attempt failed)" : ""};
	}

private:
	void MarkDecoderMade()
	{
		std::lock_guard Lock(Mutex);
		bLastMakeFailed = false;
	}

	int GetStreamLimit() const { return GetStreamDecoderLimit(Settings); }
	const boost::asio::any_io_executor& GetExecutor(bool bStream) const { return bStream ? Workers : RequestWorkers; }

	/** The idle decoder whose language model the fewest others are using, the last given back of those (Mutex held). */
	FDecoderPtr TakeIdleDecoder()
	{
		auto Chosen = Free.rbegin();
		for (auto Idle = Free.rbegin(); Idle != Free.rend(); ++Idle)
		{
			if (ModelSlots[Idle->Decoder->GetModelSlot()].Leased < ModelSlots[Chosen->Decoder->GetModelSlot()].Leased)
			{
				Chosen = Idle;
			}
		}
		FDecoderPtr Decoder = std::move(Chosen->Decoder);
		Free.erase(std::next(Chosen).base());
		++ModelSlots[Decoder->GetModelSlot()].Leased;
		return Decoder;
	}

	/** The language model copy a new decoder reads (Mutex held): a copy of its own while there are fewer than LanguageModelCopies, else the one the fewest decoders read. */
	size_t ChooseModelSlot()
	{
		std::optional<size_t> Chosen;
		for (size_t Slot = 0; Slot < ModelSlots.size(); ++Slot)
		{
			if (!Chosen || ModelSlots[Slot].Decoders < ModelSlots[*Chosen].Decoders)
			{
				Chosen = Slot;
			}
		}
		if (Chosen && (ModelSlots[*Chosen].Decoders == 0 || ModelSlots.size() >= static_cast<size_t>(std::max(1, Settings.LanguageModelCopies))))
		{
			return *Chosen;
		}
		ModelSlots.emplace_back();
		return ModelSlots.size() - 1;
	}

	/**
	 * Takes out of the idle decoders those beyond MaxIdleDecoders, and those beyond KeptDecoders
	 * idle for IdleLifetime (Mutex held), and sets the timer for the next to age.
	 */
	std::vector<FDecoderPtr> TakeSurplus()
	{
		std::vector<FDecoderPtr> Surplus;
		const int Kept = std::max(0, Settings.KeptDecoders);
		const size_t MaxIdle = static_cast<size_t>(std::max(Kept, Settings.MaxIdleDecoders));
		const FClock::time_point Now = FClock::now();
		while (!Free.empty() && (Free.size() > MaxIdle || (Free.size() > static_cast<size_t>(Kept) && Free.front().Since + Settings.IdleLifetime <= Now)))
		{
			FModelSlot& Slot = ModelSlots[Free.front().Decoder->GetModelSlot()];
			--Slot.Decoders;
			--Created;
			Surplus.push_back(std::move(Free.front().Decoder));
			Free.pop_front();
		}
		if (!bClosed && !bIdleTimerSet && Free.size() > static_cast<size_t>(Kept))
		{
			bIdleTimerSet = true;
			IdleTimer->expires_at(Free.front().Since + Settings.IdleLifetime);
			IdleTimer->async_wait([Weak = weak_from_this()](boost::system::error_code Error)
				{
					const std::shared_ptr<FDecoderPool> Self = Weak.lock();
					if (!Error && Self)
					{
						Self->FreeAgedDecoders();
					}
				});
		}
		return Surplus;
	}

	void FreeAgedDecoders()
	{
		std::unique_lock Lock(Mutex);
		bIdleTimerSet = false;
		if (bClosed)
		{
			return;
		}
		std::vector<FDecoderPtr> Surplus = TakeSurplus();
		Lock.unlock();
		FreeDecoders(std::move(Surplus));
	}

	static void FreeDecoders(std::vector<FDecoderPtr> Decoders)
	{
		if (Decoders.empty())
		{
			return;
		}
		Decoders.clear();
		// A decoder is many small blocks; without this the allocator keeps their pages.
		malloc_trim(0);
	}

	/** Queues a request (Mutex held); when its wait limit passes first, it is taken out and told the server is busy. */
	void WaitForDecoder(FLeaseHandler OnLease)
	{
		const uint64_t Ticket = ++LastTicket;
		auto Deadline = std::make_unique<boost::asio::steady_timer>(Workers, Settings.RequestWaitLimit);
		Deadline->async_wait([Weak = weak_from_this(), Ticket](boost::system::error_code Error)
			{
				const std::shared_ptr<FDecoderPool> Self = Weak.lock();
				if (!Error && Self)
				{
					Self->GiveUpWaiting(Ticket);
				}
			});
		RequestsWaiting.push_back({Ticket, std::move(OnLease), std::move(Deadline)});
	}

	void GiveUpWaiting(uint64_t Ticket)
	{
		std::unique_lock Lock(Mutex);
		const auto Waiting = std::find_if(RequestsWaiting.begin(), RequestsWaiting.end(), [Ticket](const FWaitingRequest& Request)
			{
				return Request.Ticket == Ticket;
			});
		// Served meanwhile.
		if (Waiting == RequestsWaiting.end())
		{
			return;
		}
		FWaitingRequest Request = std::move(*Waiting);
		RequestsWaiting.erase(Waiting);
		Lock.unlock();
		Request.OnLease({std::nullopt, true});
	}

	void Deliver(FLeaseHandler OnLease, FDecoderPtr Decoder, bool bStream)
	{
		boost::asio::post(GetExecutor(bStream), [Self = shared_from_this(), OnLease = std::move(OnLease), Decoder = std::move(Decoder), bStream]() mutable
			{
				OnLease({FDecoderLease(Self, std::move(Decoder), bStream)});
			});
	}

	void ForgetFailedDecoder(bool bStream, size_t Slot)
	{
		std::lock_guard Lock(Mutex);
		bLastMakeFailed = true;
		--Created;
		StreamLeases -= bStream ? 1 : 0;
		--ModelSlots[Slot].Decoders;
		--ModelSlots[Slot].Leased;
	}

	/** A decoder counted as being made, whose request went before it was begun: the place goes to the next waiting. */
	void ForgetUnmadeDecoder(bool bStream, size_t Slot)
	{
		std::unique_lock Lock(Mutex);
		--Created;
		StreamLeases -= bStream ? 1 : 0;
		--ModelSlots[Slot].Decoders;
		--ModelSlots[Slot].Leased;
		bool bToStream = false;
		FLeaseHandler Next = TakeNextWaiting(bToStream);
		if (!Next)
		{
			return;
		}
		Lock.unlock();
		Acquire(bToStream, std::move(Next));
	}

	/** The waiting work a free decoder goes to (Mutex held), or none; bOutStream: a stream's. */
	FLeaseHandler TakeNextWaiting(bool& bOutStream)
	{
		FLeaseHandler Next;
		bOutStream = false;
		if (bClosed)
		{
			return Next;
		}
		// Requests first: they are short, and a stream waiting longer costs it little.
		if (!RequestsWaiting.empty())
		{
			Next = std::move(RequestsWaiting.front().OnLease);
			RequestsWaiting.pop_front();
		}
		else if (!StreamsWaiting.empty() && StreamLeases < GetStreamLimit())
		{
			Next = std::move(StreamsWaiting.front());
			StreamsWaiting.pop_front();
			bOutStream = true;
		}
		return Next;
	}

	FDecoderPtr CreateDecoder(size_t Slot)
	{
		// Decoders are made side by side, one per worker, so that a burst of sessions on a cold
		// server is not served one model load after another. Debian's PocketSphinx allows it:
		// making a decoder writes only two values shared by the library, the log's debug level
		// and the frequency warp's parameters, and every decoder here writes the same ones.
		// Capping the active models and words per frame makes decoding about 1.6 times faster
		// with the same word error rate on clear speech. The language model is not the
		// decoder's own: it is loaded once for several.
		cmd_ln_t* Config = cmd_ln_init(nullptr, ps_args(), TRUE,
			"-hmm", Settings.AcousticModel.c_str(),
			"-dict", Settings.Dictionary.c_str(),
			"-maxhmmpf", "3000",
			"-maxwpf", "5",
			nullptr);
		if (Config == nullptr)
		{
			return nullptr;
		}
		ps_decoder_t* Decoder = ps_init(Config);
		cmd_ln_free_r(Config);
		if (Decoder == nullptr)
		{
			return nullptr;
		}
		std::shared_ptr<FSharedLanguageModel> Model = GetLanguageModel(Slot, Decoder);
		if (!Model)
		{
			ps_free(Decoder);
			return nullptr;
		}
		std::lock_guard Guard(Model->GetLock());
		if (!Model->UseFor(Decoder))
		{
			ps_free(Decoder);
			return nullptr;
		}
		return std::make_unique<FDecoder>(Decoder, std::move(Model), Slot);
	}

	/** The language model copy of Slot, loaded when no decoder holds it; copies load side by side, as decoders are made. */
	std::shared_ptr<FSharedLanguageModel> GetLanguageModel(size_t Slot, ps_decoder_t* Decoder)
	{
		FLoadedModel& Loaded = LoadedModels[Slot];
		std::lock_guard Lock(Loaded.Lock);
		std::shared_ptr<FSharedLanguageModel> Model = Loaded.Model.lock();
		if (!Model)
		{
			Model = FSharedLanguageModel::Load(Settings.LanguageModel, Decoder);
			Loaded.Model = Model;
		}
		return Model;
	}

	FPocketSphinxSettings Settings;
	boost::asio::any_io_executor Workers;
	boost::asio::any_io_executor RequestWorkers;
	mutable std::mutex Mutex;
	/** Oldest given back first. */
	std::deque<FIdleDecoder> Free;
	std::vector<FModelSlot> ModelSlots;
	std::deque<FWaitingRequest> RequestsWaiting;
	std::deque<FLeaseHandler> StreamsWaiting;
	/** Frees the idle decoders that have waited too long; gone once the pool is closed. */
	std::unique_ptr<boost::asio::steady_timer> IdleTimer;
	bool bIdleTimerSet = false;
	uint64_t LastTicket = 0;
	int Created = 0;
	int StreamLeases = 0;
	bool bClosed = false;
	/** The last decoder asked for could not be made: the models are gone or broken. */
	bool bLastMakeFailed = false;
	/** One for each copy ModelSlots may name, made with the pool; each held while its copy loads, which takes long: apart from Mutex. */
	std::vector<FLoadedModel> LoadedModels;
};

FDecoderLease::~FDecoderLease()
{
	if (Decoder)
	{
		Pool->Release(std::move(Decoder), bStream);
	}
}

std::string ReadHypothesis(ps_decoder_t* Decoder)
{
	int32 Score = 0;
	const char* Text = ps_get_hyp(Decoder, &Score);
	return Text != nullptr ? std::string(Text) : std::string();
}

/**
 * The text of a whole utterance decoded at once: its cepstral mean is its own (batch
 * normalization) and its channel's noise level is measured afresh, so the same audio gives the
 * same text on any decoder, whatever it heard before. Nothing when the utterance cannot start.
 */
std::optional<std::string> DecodeWhole(const FDecoderLease& InLease, std::span<const int16_t> InSamples)
{
	ps_decoder_t* Decoder = InLease.Get();
	const std::unique_lock<std::mutex> Guard = InLease.Lock();
	// A decoder keeps the noise level of the audio it heard last from one utterance to the next
	// until a new stream starts, and its cepstral mean normalization is live by default, whole
	// utterances too, starting from the mean of what it heard before; either, carried into
	// another client's audio, changes what is heard. Live decodes go on with the live mean.
	if (ps_start_stream(Decoder) < 0 || ps_start_utt(Decoder) < 0)
	{
		return std::nullopt;
	}
	feat_t* Features = ps_get_feat(Decoder);
	const cmn_type_t LiveNormalization = Features->cmn;
	Features->cmn = CMN_BATCH;
	ps_process_raw(Decoder, InSamples.data(), InSamples.size(), FALSE, TRUE);
	ps_end_utt(Decoder);
	Features->cmn = LiveNormalization;
	return ReadHypothesis(Decoder);
}

/**
 * A real-time recognition: partial texts from the live decode, the final text from the whole
 * utterance decoded again at its end. The live decode's cepstral mean adapts as it goes, and its
 * text depends on what the decoder heard before; the final text must not.
 */
class FPocketSphinxStream final : public IRecognitionStream
{
public:
	explicit FPocketSphinxStream(FDecoderLease InLease)
		: Lease(std::move(InLease))
	{
	}

	~FPocketSphinxStream() override
	{
		if (bInUtterance)
		{
			const std::unique_lock<std::mutex> Guard = Lease.Lock();
			ps_end_utt(Lease.Get());
		}
	}

	void AcceptAudio(std::span<const int16_t> Samples) override
	{
		if (Samples.empty())
		{
			return;
		}
		Heard.insert(Heard.end(), Samples.begin(), Samples.end());
		const std::unique_lock<std::mutex> Guard = Lease.Lock();
		StartIfNeeded();
		ps_process_raw(Lease.Get(), Samples.data(), Samples.size(), FALSE, FALSE);
	}

	std::string GetPartialText() override
	{
		if (!bInUtterance)
		{
			return std::string();
		}
		const std::unique_lock<std::mutex> Guard = Lease.Lock();
		return ReadHypothesis(Lease.Get());
	}

	std::string Finish() override
	{
		if (!bInUtterance)
		{
			return std::string();
		}
		{
			const std::unique_lock<std::mutex> Guard = Lease.Lock();
			ps_end_utt(Lease.Get());
		}
		bInUtterance = false;
		std::string Text = DecodeWhole(Lease, Heard).value_or(std::string());
		// What a session heard is given back with its final text.
		std::vector<int16_t>().swap(Heard);
		return Text;
	}

private:
	/** With the decoder's lock held. */
	void StartIfNeeded()
	{
		if (!bInUtterance)
		{
			ps_start_utt(Lease.Get());
			bInUtterance = true;
		}
	}

	FDecoderLease Lease;
	std::vector<int16_t> Heard;
	bool bInUtterance = false;
};

class FPocketSphinxRecognizer final : public ISpeechRecognizer
{
public:
	FPocketSphinxRecognizer(const FPocketSphinxSettings& Settings, boost::asio::any_io_executor Workers, boost::asio::any_io_executor RequestWorkers)
		: Pool(std::make_shared<FDecoderPool>(Settings, std::move(Workers), std::move(RequestWorkers)))
	{
		// The decoders' own log would flood the server's output.
		err_set_logfp(nullptr);
	}

	~FPocketSphinxRecognizer() override
	{
		Pool->Close();
	}

	int GetSampleRate() const override { return 16000; }

	FRecognizerHealth GetHealth() const override { return Pool->GetHealth(); }

	void OpenStream(FStreamHandler OnStream) override
	{
		Pool->Acquire(true, [OnStream = std::move(OnStream)](FLeaseOutcome Outcome)
			{
				if (!Outcome.Lease)
				{
					OnStream(nullptr);
					return;
				}
				OnStream(std::make_unique<FPocketSphinxStream>(std::move(*Outcome.Lease)));
			});
	}

	void Recognize(std::vector<int16_t> Samples, FTextHandler OnText) override
	{
		RecognizeInLanguage(std::move(Samples), {}, std::move(OnText), nullptr);
	}

	void RecognizeInLanguage(std::vector<int16_t> Samples, std::string_view, FTextHandler OnText, std::shared_ptr<FRequestWork> Work) override
	{
		if (IsCancelled(Work))
		{
			OnText({});
			return;
		}
		Pool->Acquire(
			false, [Samples = std::move(Samples), OnText = std::move(OnText), Work](FLeaseOutcome Outcome)
			{
				std::optional<FDecoderLease>& Lease = Outcome.Lease;
				if (!Lease)
				{
					OnText({std::nullopt, Outcome.bBusy});
					return;
				}
				// A request whose client went while it waited passes the decoder straight on. The
			    // decode itself is one call: its whole-utterance normalization needs all the audio at once.
				if (IsCancelled(Work))
				{
					Lease.reset();
					OnText({});
					return;
				}
				BeginWork(Work);
				std::optional<std::string> Text = DecodeWhole(*Lease, Samples);
				// The decoder goes back before the answer is sent, so the next waiter starts sooner.
				Lease.reset();
				if (!Text)
				{
					OnText({});
					return;
				}
				OnText({std::move(*Text)});
			},
			Work);
	}

private:
	std::shared_ptr<FDecoderPool> Pool;
};
} // namespace

std::unique_ptr<ISpeechRecognizer> MakePocketSphinxRecognizer(const FPocketSphinxSettings& Settings, boost::asio::any_io_executor Workers, boost::asio::any_io_executor RequestWorkers)
{
	return std::make_unique<FPocketSphinxRecognizer>(Settings, std::move(Workers), std::move(RequestWorkers));
}

int GetStreamDecoderLimit(const FPocketSphinxSettings& Settings)
{
	return std::max(1, Settings.MaxDecoders - Settings.RequestReserve);
}

bool IsPocketSphinxModelInstalled(const FPocketSphinxSettings& Settings)
{
	std::error_code Error;
	return std::filesystem::is_directory(Settings.AcousticModel, Error) && std::filesystem::is_regular_file(Settings.LanguageModel, Error) && std::filesystem::is_regular_file(Settings.Dictionary, Error);
}
} // namespace VocalithServer
