-- Functions that run with their owner's rights are for the triggers and the policies, not for callers: the
-- change log's owner lookup reads any table it is named (the accounts too), so nobody but its owner calls it.
REVOKE ALL ON FUNCTION sync_log_owner(jsonb, text, text, text, text) FROM PUBLIC;
REVOKE ALL ON FUNCTION sync_log_note() FROM PUBLIC;
-- The staff check answers about the caller alone; the callers' role keeps it for the policies.
REVOKE ALL ON FUNCTION meridova_caller_is_staff() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION meridova_caller_is_staff() TO meridova_caller;
