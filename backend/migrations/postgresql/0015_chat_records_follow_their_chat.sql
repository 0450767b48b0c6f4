-- What the assistant keeps of a chat follows the chat's row in the writer's own transaction, by the chat's id: a
-- clean-up after every change of any chat read every user's chats. When the row goes, its conversation goes with
-- it, and any message stored for it meanwhile (its owner could neither read nor delete one left behind); when the
-- row changes its id, the conversation kept for the old id goes; when a claimed chat's row arrives, the claim is
-- linked to it and the messages stored before it came are logged again, now with their owner. The claim goes
-- first: an answer being stored holds it until committed, so the row's change waits for that answer and, statement
-- by statement, sees and takes what it stored. A claim being made and a row arriving take turns at the chat's id
-- (an advisory lock the assistant takes too), so that the later one sees the other.
CREATE FUNCTION assistant_follow_chat() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  IF TG_OP <> 'INSERT' THEN
    DELETE FROM assistant_chats WHERE chat_id = OLD.id;
    DELETE FROM assistant_turns WHERE chat_id = OLD.id;
  END IF;
  IF TG_OP = 'DELETE' THEN
    DELETE FROM messages WHERE chat_id = OLD.id;
    RETURN OLD;
  END IF;
  PERFORM pg_advisory_xact_lock(hashtext('assistant_chats'), hashtext(NEW.id));
  UPDATE assistant_chats SET linked = 1 WHERE chat_id = NEW.id AND linked = 0;
  IF FOUND THEN
    UPDATE messages SET chat_id = chat_id WHERE chat_id = NEW.id;
  END IF;
  RETURN NEW;
END $$;
REVOKE ALL ON FUNCTION assistant_follow_chat() FROM PUBLIC;
-- Before the row goes, so that the change log still finds the messages' owner through it.
CREATE TRIGGER chats_assistant_gone BEFORE DELETE ON chats FOR EACH ROW EXECUTE FUNCTION assistant_follow_chat();
CREATE TRIGGER chats_assistant_moved AFTER UPDATE OF id ON chats FOR EACH ROW WHEN (OLD.id IS DISTINCT FROM NEW.id)
  EXECUTE FUNCTION assistant_follow_chat();
CREATE TRIGGER chats_assistant_arrived AFTER INSERT ON chats FOR EACH ROW EXECUTE FUNCTION assistant_follow_chat();

-- An account's claims on chats whose rows never came go with it.
CREATE INDEX assistant_chats_user ON assistant_chats (user_id);
CREATE FUNCTION assistant_forget_user() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  DELETE FROM messages WHERE chat_id IN (SELECT chat_id FROM assistant_chats WHERE user_id = OLD.id);
  DELETE FROM assistant_turns WHERE chat_id IN (SELECT chat_id FROM assistant_chats WHERE user_id = OLD.id);
  DELETE FROM assistant_chats WHERE user_id = OLD.id;
  RETURN OLD;
END $$;
REVOKE ALL ON FUNCTION assistant_forget_user() FROM PUBLIC;
CREATE TRIGGER auth_users_assistant_gone BEFORE DELETE ON auth_users FOR EACH ROW EXECUTE FUNCTION assistant_forget_user();
