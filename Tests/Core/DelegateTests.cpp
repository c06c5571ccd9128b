#include "Delegates/Delegate.h"
#include "Templates/SharedPointer.h"
#include "UObject/WeakObjectPtr.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

DECLARE_DELEGATE_OneParam(FOnValue, int32);
DECLARE_DELEGATE_RetVal_TwoParams(int32, FOnCombine, int32, int32);
DECLARE_MULTICAST_DELEGATE_OneParam(FOnValueMulticast, int32);

// Core's tests do not link CoreUObject, so a minimal object stands in for the engine's: the
// bindings on engine objects only ask the weak object pointer whether the object is alive.
class UObject
{
public:
	UObject()
	{
		FWeakObjectPtr::RegisterObject(this);
	}

	virtual ~UObject()
	{
		FWeakObjectPtr::UnregisterObject(this);
	}
};

namespace
{
class FListener : public TSharedFromThis<FListener>
{
public:
	void OnValue(int32 Value)
	{
		Received.push_back(Value);
	}

	void OnValueWithPayload(int32 Value, int32 Payload)
	{
		Received.push_back(Value * 100 + Payload);
	}

	int32 Combine(int32 A, int32 B) const
	{
		return A * 10 + B;
	}

	/** Binds through the raw-pointer form of BindSP, as objects do with `this`. */
	void BindSelf(FOnValue& Delegate)
	{
		Delegate.BindSP(this, &FListener::OnValue);
	}

	std::vector<int32> Received;
};

class UListenerObject : public UObject
{
public:
	void OnValue(int32 Value)
	{
		Received.push_back(Value);
	}

	std::vector<int32> Received;
};

struct FObjectBindingCase
{
	const char* Name;
	std::function<void(FOnValueMulticast&, UListenerObject*)> Bind;
};

class DelegateObjectBinding : public testing::TestWithParam<FObjectBindingCase>
{
};

const FObjectBindingCase ObjectBindingCases[] = {
	{"AddUObject", [](FOnValueMulticast& Multicast, UListenerObject* Listener)
		{
			Multicast.AddUObject(Listener, &UListenerObject::OnValue);
		}},
	{"AddWeakLambda", [](FOnValueMulticast& Multicast, UListenerObject* Listener)
		{
			Multicast.AddWeakLambda(Listener, [Listener](int32 Value)
				{
					Listener->OnValue(Value);
				});
		}},
	{"BindUObject", [](FOnValueMulticast& Multicast, UListenerObject* Listener)
		{
			FOnValueMulticast::FDelegate Delegate;
			Delegate.BindUObject(Listener, &UListenerObject::OnValue);
			Multicast.Add(Delegate);
		}},
};

class FEventOwner
{
public:
	DECLARE_EVENT_OneParam(FEventOwner, FOnChanged, int32);

	FOnChanged& OnChanged()
	{
		return ChangedEvent;
	}

	void Change(int32 Value)
	{
		ChangedEvent.Broadcast(Value);
	}

private:
	FOnChanged ChangedEvent;
};

struct FWeakBindingCase
{
	const char* Name;
	std::function<void(FOnValue&, const TSharedRef<FListener>&)> Bind;
};

class DelegateWeakBinding : public testing::TestWithParam<FWeakBindingCase>
{
};

const FWeakBindingCase WeakBindingCases[] = {
	{"SharedRef", [](FOnValue& Delegate, const TSharedRef<FListener>& Listener)
		{
			Delegate.BindSP(Listener, &FListener::OnValue);
		}},
	{"SharedPtr", [](FOnValue& Delegate, const TSharedRef<FListener>& Listener)
		{
			Delegate.BindSP(TSharedPtr<FListener>(Listener), &FListener::OnValue);
		}},
	{"RawPointerOfSharedFromThis", [](FOnValue& Delegate, const TSharedRef<FListener>& Listener)
		{
			Listener->BindSelf(Delegate);
		}},
	{"CreateSP", [](FOnValue& Delegate, const TSharedRef<FListener>& Listener)
		{
			Delegate = FOnValue::CreateSP(Listener, &FListener::OnValue);
		}},
};
} // namespace

TEST_P(DelegateWeakBinding, DoesNotKeepTheObjectAliveAndDropsLateCalls)
{
	FOnValue Delegate;
	TSharedPtr<FListener> Listener = MakeShared<FListener>();
	GetParam().Bind(Delegate, Listener.ToSharedRef());
	EXPECT_EQ(Listener.GetSharedReferenceCount(), 1);

	EXPECT_TRUE(Delegate.ExecuteIfBound(1));
	EXPECT_EQ(Listener->Received, std::vector<int32>({1}));

	const TWeakPtr<FListener> Weak = Listener;
	Listener.Reset();
	EXPECT_FALSE(Weak.IsValid());
	EXPECT_FALSE(Delegate.IsBound());
	EXPECT_FALSE(Delegate.ExecuteIfBound(2));
}

INSTANTIATE_TEST_SUITE_P(Core, DelegateWeakBinding, testing::ValuesIn(WeakBindingCases), [](const testing::TestParamInfo<FWeakBindingCase>& Info)
	{
		return Info.param.Name;
	});

TEST_P(DelegateObjectBinding, DropsCallsOnceTheObjectIsGone)
{
	FOnValueMulticast Multicast;
	UListenerObject* Listener = new UListenerObject();
	GetParam().Bind(Multicast, Listener);
	Multicast.Broadcast(1);
	EXPECT_EQ(Listener->Received, std::vector<int32>({1}));
	EXPECT_TRUE(Multicast.IsBoundToObject(Listener));

	delete Listener;
	EXPECT_FALSE(Multicast.IsBound());
	Multicast.Broadcast(2);
}

INSTANTIATE_TEST_SUITE_P(Core, DelegateObjectBinding, testing::ValuesIn(ObjectBindingCases), [](const testing::TestParamInfo<FObjectBindingCase>& Info)
	{
		return Info.param.Name;
	});

TEST(Delegate, BindingAgainReplaces)
{
	FListener Listener;
	std::vector<int32> LambdaCalls;
	FOnValue Delegate;
	Delegate.BindLambda([&LambdaCalls](int32 Value)
		{
			LambdaCalls.push_back(Value);
		});
	Delegate.BindRaw(&Listener, &FListener::OnValueWithPayload, 7);
	EXPECT_TRUE(Delegate.ExecuteIfBound(3));
	EXPECT_TRUE(LambdaCalls.empty());
	EXPECT_EQ(Listener.Received, std::vector<int32>({307}));

	Delegate.Unbind();
	EXPECT_FALSE(Delegate.IsBound());
	EXPECT_FALSE(Delegate.ExecuteIfBound(4));
}

TEST(Delegate, ReturnValuesAndConstMembers)
{
	const FListener Listener;
	FOnCombine Combine;
	Combine.BindRaw(&Listener, &FListener::Combine);
	EXPECT_EQ(Combine.Execute(4, 2), 42);
	Combine.BindStatic([](int32 A, int32 B)
		{
			return A - B;
		});
	EXPECT_EQ(Combine.Execute(4, 2), 2);
}

TEST(Delegate, CopyCarriesTheBindingMoveLeavesSourceUnbound)
{
	int32 Calls = 0;
	FOnValue Original;
	Original.BindLambda([&Calls](int32)
		{
			++Calls;
		});
	FOnValue Copy = Original;
	EXPECT_TRUE(Copy.ExecuteIfBound(0));
	EXPECT_TRUE(Original.ExecuteIfBound(0));

	FOnValue Moved = MoveTemp(Original);
	EXPECT_FALSE(Original.IsBound());
	EXPECT_TRUE(Moved.ExecuteIfBound(0));
	EXPECT_EQ(Calls, 3);
}

// The callee drops its own binding and then uses what the binding owns; under AddressSanitizer a
// binding freed too early shows up here.
TEST(Delegate, CalleeMayUnbindOrRebindDuringTheCall)
{
	FOnValue Delegate;
	std::vector<int32> Seen;
	Delegate.BindLambda(
		[&Delegate, &Seen, Owned = std::vector<int32>({5})](int32 Value)
		{
			Delegate.BindLambda([&Seen](int32 Inner)
				{
					Seen.push_back(-Inner);
				});
			Seen.push_back(Value + Owned[0]);
		});
	EXPECT_TRUE(Delegate.ExecuteIfBound(1));
	EXPECT_TRUE(Delegate.ExecuteIfBound(2));
	EXPECT_EQ(Seen, std::vector<int32>({6, -2}));
}

TEST(MulticastDelegate, RemoveAllTakesEveryBindingOnTheObject)
{
	FOnValueMulticast Multicast;
	FListener RawListener;
	const TSharedRef<FListener> SharedListener = MakeShared<FListener>();
	int32 LambdaCalls = 0;
	Multicast.AddRaw(&RawListener, &FListener::OnValue);
	Multicast.AddRaw(&RawListener, &FListener::OnValueWithPayload, 1);
	Multicast.AddSP(SharedListener, &FListener::OnValue);
	Multicast.AddLambda([&LambdaCalls](int32)
		{
			++LambdaCalls;
		});

	EXPECT_EQ(Multicast.RemoveAll(&RawListener), 2);
	EXPECT_EQ(Multicast.RemoveAll(&SharedListener.Get()), 1);
	EXPECT_EQ(Multicast.RemoveAll(nullptr), 0);
	Multicast.Broadcast(9);
	EXPECT_TRUE(RawListener.Received.empty());
	EXPECT_TRUE(SharedListener->Received.empty());
	EXPECT_EQ(LambdaCalls, 1);

	Multicast.Clear();
	EXPECT_FALSE(Multicast.IsBound());
}

TEST(MulticastDelegate, ChangesDuringBroadcast)
{
	FOnValueMulticast Multicast;
	std::vector<int32> Calls;
	FDelegateHandle Second;
	bool bChanged = false;
	Multicast.AddLambda(
		[&](int32 Value)
		{
			Calls.push_back(Value * 10 + 1);
			if (!bChanged)
			{
				bChanged = true;
				EXPECT_TRUE(Multicast.Remove(Second));
				Multicast.AddLambda([&Calls](int32 Inner)
					{
						Calls.push_back(Inner * 10 + 3);
					});
			}
		});
	Second = Multicast.AddLambda([&Calls](int32 Value)
		{
			Calls.push_back(Value * 10 + 2);
		});

	Multicast.Broadcast(1);
	EXPECT_EQ(Calls, std::vector<int32>({11}));
	Calls.clear();
	Multicast.Broadcast(2);
	EXPECT_EQ(Calls, std::vector<int32>({21, 23}));
	EXPECT_FALSE(Multicast.Remove(Second));
}

TEST(MulticastDelegate, DeadWeakBindingsAreSkipped)
{
	FOnValueMulticast Multicast;
	TSharedPtr<FListener> Listener = MakeShared<FListener>();
	Multicast.AddSP(Listener.ToSharedRef(), &FListener::OnValue);
	EXPECT_TRUE(Multicast.IsBound());
	Listener.Reset();
	EXPECT_FALSE(Multicast.IsBound());
	Multicast.Broadcast(1);
}

TEST(MulticastDelegate, EventsBroadcastToTheirListeners)
{
	FEventOwner Owner;
	std::vector<int32> Calls;
	const FDelegateHandle Handle = Owner.OnChanged().AddLambda([&Calls](int32 Value)
		{
			Calls.push_back(Value);
		});
	Owner.Change(5);
	EXPECT_TRUE(Owner.OnChanged().Remove(Handle));
	Owner.Change(6);
	EXPECT_EQ(Calls, std::vector<int32>({5}));
}
